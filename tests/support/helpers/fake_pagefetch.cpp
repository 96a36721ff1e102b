// Plays a page-fetch helper for the page-fetch client's tests. It appends one JSON line to the
// file named by FAKE_PAGEFETCH_RECORD (its arguments, its whole standard input, its process id and
// the id of a child it forked; with FAKE_PAGEFETCH_LIST_FDS set, the descriptors it was started
// with, each as "number -> what it names", and its standard input is left unread, as a start may
// leave it open), then acts by
// FAKE_PAGEFETCH_MODE: "page" (default) writes FAKE_PAGEFETCH_BODY to the output file (or to
// standard output without one) and exits 0; "fail" writes an error text and exits 13; "overrun"
// forks a child and both sleep far past any time-out; "record" only records and exits 0 (it plays
// another program); "size" writes FAKE_PAGEFETCH_SIZE bytes of "a" as the page (to the output file or
// standard output, nothing added), without end when that is -1 (then at most FAKE_PAGEFETCH_RATE
// bytes a second when that is set, as a site sends), and exits 0. In "size" mode its files may not
// grow past FAKE_PAGEFETCH_FILE_LIMIT bytes, which that mode needs: should the client not end it at
// the maximum, it stops at that limit, appends {"pid", "fileSizeLimit"} to the record and exits
// kFileSizeLimitExitCode, rather than write an endless page until the disk is full.
#include "FileSizeLimit.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <thread>
#include <unistd.h>

namespace {

// As the real helper reads options: the first occurrence that has a next argument.
QString Option(int argc, char** argv, const char* aName) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], aName) == 0) {
            return QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    return {};
}

QByteArray ReadAllStdIn() {
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            return data;
        }
        data.append(buffer, static_cast<qsizetype>(got));
    }
}

void Output(const QString& aOutputFile, const QByteArray& aText) {
    if (aOutputFile.isEmpty()) {
        std::fwrite(aText.constData(), 1, static_cast<size_t>(aText.size()), stdout);
        std::fputs("\r\n", stdout);
        std::fflush(stdout);
        return;
    }
    QFile file(aOutputFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(aText);
    }
}

// The open descriptors, by number, each with what it names; the listing's own left out.
QJsonArray OpenDescriptors() {
    QJsonArray found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return found;
    }
    const int own = ::dirfd(dir);
    QList<int> numbers;
    while (const dirent* entry = ::readdir(dir)) {
        bool isNumber = false;
        const int fd = QByteArray(entry->d_name).toInt(&isNumber);
        if (isNumber && fd != own) {
            numbers << fd;
        }
    }
    ::closedir(dir);
    std::sort(numbers.begin(), numbers.end());
    for (const int fd : numbers) {
        char target[512] = {};
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t size = ::readlink(path.constData(), target, sizeof target - 1);
        found.append(QStringLiteral("%1 -> %2")
                         .arg(fd)
                         .arg(QString::fromLocal8Bit(target, size > 0 ? static_cast<qsizetype>(size) : 0)));
    }
    return found;
}

// Appends aRecord as one line to the file named by FAKE_PAGEFETCH_RECORD.
void Record(const QJsonObject& aRecord) {
    QFile log(QString::fromLocal8Bit(qgetenv("FAKE_PAGEFETCH_RECORD")));
    if (!log.fileName().isEmpty() && log.open(QIODevice::Append)) {
        log.write(QJsonDocument(aRecord).toJson(QJsonDocument::Compact) + '\n');
        log.close();
    }
}

} // namespace

int main(int argc, char** argv) {
    // Before this program opens anything of its own.
    const bool listDescriptors = qEnvironmentVariableIsSet("FAKE_PAGEFETCH_LIST_FDS");
    const QJsonArray descriptors = listDescriptors ? OpenDescriptors() : QJsonArray();
    const QByteArray mode = qgetenv("FAKE_PAGEFETCH_MODE");
    const QByteArray input = listDescriptors ? QByteArray() : ReadAllStdIn();

    pid_t child = 0;
    if (mode == "overrun") {
        child = ::fork();
        if (child == 0) {
            ::sleep(600);
            ::_exit(0);
        }
    }

    QJsonArray arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    QJsonObject record;
    record.insert(QStringLiteral("args"), arguments);
    record.insert(QStringLiteral("stdin"), QString::fromUtf8(input.toBase64()));
    record.insert(QStringLiteral("pid"), static_cast<qint64>(::getpid()));
    record.insert(QStringLiteral("child"), static_cast<qint64>(child));
    if (listDescriptors) {
        record.insert(QStringLiteral("fds"), descriptors);
    }
    Record(record);

    const QString outputFile = Option(argc, argv, "-outputFile");
    if (mode == "overrun") {
        ::sleep(600);
        return 0;
    }
    if (mode == "record") {
        return 0;
    }
    if (mode == "size") {
        const qint64 size = qgetenv("FAKE_PAGEFETCH_SIZE").toLongLong();
        bool hasLimit = false;
        const qint64 limit = qEnvironmentVariable("FAKE_PAGEFETCH_FILE_LIMIT").toLongLong(&hasLimit);
        // A write past the limit fails (EFBIG) rather than end this program unseen.
        std::signal(SIGXFSZ, SIG_IGN);
        if (!hasLimit || limit <= 0 || !SetFileSizeLimit(limit)) {
            std::fprintf(stderr, "fake_pagefetch: \"size\" needs FAKE_PAGEFETCH_FILE_LIMIT\n");
            return 2;
        }
        FILE* const target =
            outputFile.isEmpty() ? stdout : std::fopen(outputFile.toLocal8Bit().constData(), "wb");
        if (target == nullptr) {
            return 2;
        }
        const qint64 rate = size < 0 ? qEnvironmentVariable("FAKE_PAGEFETCH_RATE").toLongLong() : 0;
        const auto start = std::chrono::steady_clock::now();
        const QByteArray piece(1 << 16, 'a');
        for (qint64 written = 0; size < 0 || written < size;) {
            if (rate > 0) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(written * 1000000 / rate));
            }
            const qint64 length = size < 0 ? piece.size() : std::min<qint64>(piece.size(), size - written);
            if (std::fwrite(piece.constData(), 1, static_cast<size_t>(length), target) != size_t(length)) {
                if (errno != EFBIG) {
                    return 3;
                }
                QJsonObject met;
                met.insert(QStringLiteral("pid"), static_cast<qint64>(::getpid()));
                met.insert(QStringLiteral("fileSizeLimit"), limit);
                Record(met);
                return kFileSizeLimitExitCode;
            }
            written += length;
        }
        std::fclose(target);
        return 0;
    }
    if (mode == "fail") {
        Output(outputFile,
               "Could not GET URL: " + Option(argc, argv, "-url").toUtf8() + "\r\n\r\nError returned: 500");
        return 13;
    }
    QByteArray body = qgetenv("FAKE_PAGEFETCH_BODY");
    if (body.isEmpty()) {
        body = "<html>page</html>";
    }
    Output(outputFile, body);
    return 0;
}
