#include "uLogger.h"

#include "uCommandLine.h"
#include "uRedact.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <sys/syscall.h>
#include <unistd.h>

QString LogLevelToStr(TLogLevel aLevel) {
    switch (aLevel) {
    case llDebug:
        return QStringLiteral("DEBUG");
    case llInfo:
        return QStringLiteral("INFO");
    case llWarning:
        return QStringLiteral("WARNING");
    case llError:
        return QStringLiteral("ERROR");
    }
    return QString();
}

namespace {
// The long time form without its time-zone field ("t"); quoted literal text is left alone.
QString WithoutTimeZone(const QString& aFormat) {
    QString result;
    bool quoted = false;
    for (const QChar c : aFormat) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('t') && !quoted) {
            continue;
        }
        result += c;
    }
    return result.simplified();
}
} // namespace

QString DateTimeToStr(const QDateTime& aDateTime) {
    const QLocale locale;
    QString text = locale.toString(aDateTime.date(), QLocale::ShortFormat);
    if (aDateTime.time() != QTime(0, 0)) {
        // The long time form without the zone, as the program has always shown it.
        text += QLatin1Char(' ') +
                locale.toString(aDateTime.time(), WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    }
    return text;
}

TLogEvent::TLogEvent(TLogLevel aLogLevel, const QString& aMessage)
    : fLogLevel(aLogLevel)
    , fTimeStamp(QDateTime::currentDateTime())
    , fMessage(aMessage) {}

QString TLogEvent::FullLogMessage() const {
    return DateTimeToStr(fTimeStamp) + QStringLiteral(" [") + LogLevelStr() + QStringLiteral("] ") + fMessage;
}

TLogger& TLogger::GetInstance() {
    static TLogger* const instance = new TLogger(); // lives until the process ends, used by every thread
    return *instance;
}

TLogger& Logger() {
    return TLogger::GetInstance();
}

TLogger::TLogger()
    : TThreadSafeObject(QStringLiteral("TLogger")) {
    ReadMinimalLogLevel();
}

void TLogger::ReadMinimalLogLevel() {
    QString value;
    quint8 level = llWarning;
    if (GetCommandLineParamValue(QStringLiteral("--logLevel"), true, QStringLiteral("="), value)) {
        bool ok = false;
        const int number = value.trimmed().toInt(&ok);
        if (ok) {
            level = (number >= 0 && number <= llError) ? quint8(number) : quint8(llError + 1);
        }
    }
    fMinimalLogLevel = level;
}

QString TLogger::Filename() const {
    const TVLock lock(CriticalSection());
    return fFilename;
}

void TLogger::SetFilename(const QString& aFilename) {
    const TVLock lock(CriticalSection());
    fFilename = aFilename;
    Debug(QStringLiteral("FileName is set to: ") + aFilename);
}

void TLogger::SetOnLogEvent(TOnLogEvent aOnLogEvent) {
    const TVLock lock(CriticalSection());
    fOnLogEvent = std::move(aOnLogEvent);
}

void TLogger::Log(TLogLevel aLogLevel, const QString& aMessage) {
    if (!IsEnabled(aLogLevel)) {
        return;
    }
    const TVLock lock(CriticalSection());
    fLogEvents.push_back(std::make_unique<TLogEvent>(aLogLevel, aMessage));
    if (fLogEvents.size() > kMaxKeptEvents) {
        fLogEvents.pop_front();
    }
    const TLogEvent& event = *fLogEvents.back();
    if (!fFilename.isEmpty()) {
        WriteToFile(event);
    }
    if (fOnLogEvent) {
        try {
            fOnLogEvent(event);
        } catch (...) {
            // A subscriber only queues work; its failure must not stop the caller's logging.
        }
    }
}

void TLogger::WriteToFile(const TLogEvent& aEvent) {
    try {
        QFile file(fFilename);
        const bool exists = file.exists();
        if (!exists) {
            QDir().mkpath(QFileInfo(fFilename).absolutePath());
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return;
        }
        QByteArray data;
        if (!exists) {
            data +=
                (DateTimeToStr(QDateTime::currentDateTime()) + QStringLiteral(": Log started!\r\n")).toUtf8();
        }
        data += (aEvent.FullLogMessage() + QStringLiteral("\r\n")).toUtf8();
        file.write(data);
    } catch (...) {
        // A line that cannot be written is lost; the event stays in memory.
    }
}

quint64 CurrentThreadNumber() {
    return quint64(::syscall(SYS_gettid));
}

TIdLogFileThreadSafe::TIdLogFileThreadSafe()
    : fCriticalSection(QStringLiteral("TIdLogFileThreadSafe CS")) {}

QString TIdLogFileThreadSafe::Filename() const {
    const TVLock lock(fCriticalSection);
    return fFilename;
}

void TIdLogFileThreadSafe::SetFilename(const QString& aFilename) {
    const TVLock lock(fCriticalSection);
    fFilename = aFilename;
}

bool TIdLogFileThreadSafe::Active() const {
    const TVLock lock(fCriticalSection);
    return fActive;
}

void TIdLogFileThreadSafe::SetActive(bool aActive) {
    const TVLock lock(fCriticalSection);
    fActive = aActive;
}

namespace {
// The lines of a text as one write of the log takes them: without empty lines at its end.
QStringList TextLines(const QString& aText) {
    QStringList lines = SplitTextLines(aText);
    while (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Whatever writes the log, an AUTH command never reaches the file with its credentials: the line
// is masked here too, with or without the direction label of a connection ("Sent: ").
QString MaskedAuthLine(const QString& aLine) {
    static const QRegularExpression label(QStringLiteral(R"(^(\w+:\s+))"));
    const QRegularExpressionMatch match = label.match(aLine);
    const qsizetype start = match.hasMatch() ? match.capturedLength(0) : 0;
    return aLine.left(start) + RedactSmtpLine(aLine.mid(start), false);
}

QString Labelled(const QString& aLabel, const QStringList& aLines) {
    QStringList result;
    for (const QString& line : aLines) {
        result << aLabel + line;
    }
    return result.join(QLatin1Char('\n'));
}
} // namespace

void TIdLogFileThreadSafe::Write(const QString& aText) {
    try {
        // Every line of a multi-line text carries the prefix, and all of them go out in one write,
        // so lines of several connections never interleave or tear.
        QByteArray data;
        const QString prefix = QString::number(CurrentThreadNumber()) + QStringLiteral(": ");
        for (const QString& line : TextLines(aText)) {
            data += (prefix + MaskedAuthLine(line) + QStringLiteral("\r\n")).toUtf8();
        }
        if (data.isEmpty()) {
            return;
        }
        const TVLock lock(fCriticalSection);
        if (!fActive || fFilename.isEmpty()) {
            return;
        }
        QFile file(fFilename);
        if (!file.exists()) {
            QDir().mkpath(QFileInfo(fFilename).absolutePath());
        }
        if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
            return;
        }
        file.write(data);
    } catch (...) {
        // The SMTP conversation goes on without its log line.
    }
}

void TIdLogFileThreadSafe::TConnection::Sent(const QString& aText) {
    QStringList lines;
    for (const QString& line : TextLines(aText)) {
        lines << RedactSmtpLine(line, fChallenged);
        fChallenged = false;
    }
    fLog.Write(Labelled(QStringLiteral("Sent: "), lines));
}

void TIdLogFileThreadSafe::TConnection::Received(const QString& aText) {
    const QStringList lines = TextLines(aText);
    // The client's next line answers a challenge (a user name or password in Base64): mask it.
    fChallenged = !lines.isEmpty() && lines.constLast().trimmed().startsWith(QStringLiteral("334"));
    fLog.Write(Labelled(QStringLiteral("Recv: "), lines));
}

void TIdLogFileThreadSafe::TConnection::Status(const QString& aText) {
    fLog.Write(Labelled(QStringLiteral("Stat: "), TextLines(aText)));
}
