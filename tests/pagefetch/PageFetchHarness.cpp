/*
 * Runs the helper programs for tests and finds what they leave behind. Environment variables are
 * changed through a guard that restores them afterwards; one of them is a random marker, which
 * child processes inherit, so a later scan of /proc can find any process still carrying it. A
 * direct run starts the helper with an output file, closes its standard input at once, and reads
 * the file back after the helper exits. Set the browser environment before a run and check
 * NoProcessLeft after it.
 */
#include "PageFetchHarness.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUuid>
#include <csignal>
#include <unistd.h>

namespace {
// The name of the variable that carries the marker, both in helper environments and in /proc
// searches.
const char* const kMarkerName = "QV_PAGEFETCH_TEST_MARKER";
}

QString HelperPath(const QString& aName) {
    // QV_BUILD_DIR is a string-literal macro joined with "/bin/" at compile time.
    return QStringLiteral(QV_BUILD_DIR "/bin/") + aName;
}

TEnvironmentGuard::~TEnvironmentGuard() {
    for (auto it = fSaved.cbegin(); it != fSaved.cend(); ++it) {
        // A variable that was set before gets its old value back; one that was not set is removed
        // again.
        if (it.value().first) {
            qputenv(it.key().constData(), it.value().second);
        } else {
            qunsetenv(it.key().constData());
        }
    }
}

void TEnvironmentGuard::Set(const char* aName, const QString& aValue) {
    const QByteArray name(aName);
    // Only the first Set of a name saves its state, so setting it again still restores the value
    // from before the guard.
    if (!fSaved.contains(name)) {
        fSaved.insert(name, {qEnvironmentVariableIsSet(aName), qgetenv(aName)});
    }
    qputenv(aName, aValue.toUtf8());
}

void SetBrowserEnvironment(TEnvironmentGuard& aGuard, const QString& aMarker,
                           const QString& aExtraChromiumFlags) {
    aGuard.Set("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    // The sandbox is turned off only when the effective user is root.
    if (::geteuid() == 0) {
        aGuard.Set("QTWEBENGINE_DISABLE_SANDBOX", QStringLiteral("1"));
    }
    QString flags = QStringLiteral("--disable-gpu");
    if (!aExtraChromiumFlags.isEmpty()) {
        flags += QLatin1Char(' ') + aExtraChromiumFlags;
    }
    aGuard.Set("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    aGuard.Set(kMarkerName, aMarker);
}

QString NewMarker() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QList<qint64> ProcessesWithMarker(const QString& aMarker) {
    // /proc/<pid>/environ holds NUL-separated "NAME=value" entries, so the search looks for one
    // exact entry.
    const QByteArray needle = QByteArray(kMarkerName) + '=' + aMarker.toLatin1();
    QList<qint64> found;
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // Entries that are not numbers are skipped, and so is this process, which carries the
        // marker itself.
        if (!isPid || pid == self) {
            continue;
        }
        QFile environ(QStringLiteral("/proc/") + entry + QStringLiteral("/environ"));
        // A process whose environ cannot be opened, such as one that has already exited, is
        // skipped.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(needle)) {
            found << pid;
        }
    }
    return found;
}

bool NoProcessLeft(const QString& aMarker) {
    return WaitFor([&] { return ProcessesWithMarker(aMarker).isEmpty(); }, std::chrono::seconds(30));
}

THelperRun RunHelperDirectly(const QString& aProgram, const QString& aUrl) {
    THelperRun run;
    QTemporaryDir outputDir;
    QTemporaryFile outputFile(outputDir.path() + QStringLiteral("/outXXXXXX"));
    // Auto-removal is off so the file still exists after close for the helper to write into;
    // removing the temporary folder deletes it later.
    outputFile.setAutoRemove(false);
    if (!outputDir.isValid() || !outputFile.open()) {
        // When setup fails, the run keeps its defaults: Finished false and ExitCode -1.
        return run;
    }
    const QString outputPath = outputFile.fileName();
    outputFile.close();

    QProcess process;
    process.start(aProgram, {QStringLiteral("-url"), aUrl, QStringLiteral("-outputFile"), outputPath});
    if (!process.waitForStarted(30000)) {
        return run;
    }
    process.closeWriteChannel();
    // The helper gets up to 120 s; after that it is killed and given a short wait to end.
    run.Finished = process.waitForFinished(120000);
    if (!run.Finished) {
        process.kill();
        process.waitForFinished(10000);
    }
    // A crash or kill reports -1 instead of an exit code.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QFile output(outputPath);
    if (output.open(QIODevice::ReadOnly)) {
        run.OutputBytes = output.readAll();
        // A leading UTF-8 byte-order mark (three bytes) is dropped before decoding; OutputBytes
        // keeps it.
        run.Output = QString::fromUtf8(run.OutputBytes.startsWith("\xEF\xBB\xBF") ? run.OutputBytes.mid(3)
                                                                                  : run.OutputBytes);
    }
    return run;
}
