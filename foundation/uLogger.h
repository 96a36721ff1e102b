// The program log: one process-wide TLogger that keeps accepted events in memory, appends them to
// the log file and hands them to one subscriber; and the line log of the SMTP conversations.
#pragma once

#include "uVCriticalSection.h"

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

enum TLogLevel : quint8 { llDebug = 0, llInfo = 1, llWarning = 2, llError = 3 };

QString LogLevelToStr(TLogLevel aLevel);
// The general date-time form: short date, a blank, long time; no time at exactly midnight.
QString DateTimeToStr(const QDateTime& aDateTime);

class TLogEvent {
public:
    TLogEvent(TLogLevel aLogLevel, const QString& aMessage);

    TLogLevel LogLevel() const { return fLogLevel; }
    const QDateTime& TimeStamp() const { return fTimeStamp; }
    const QString& LogMessage() const { return fMessage; }
    QString LogLevelStr() const { return LogLevelToStr(fLogLevel); }
    QString FullLogMessage() const;

private:
    TLogLevel fLogLevel;
    QDateTime fTimeStamp;
    QString fMessage;
};

using TOnLogEvent = std::function<void(const TLogEvent& aLogEvent)>;

class TLogger : public TThreadSafeObject {
public:
    // The newest events kept in memory; older ones are dropped so a long run stays bounded.
    static constexpr std::size_t kMaxKeptEvents = 20000;

    static TLogger& GetInstance();

    void Log(TLogLevel aLogLevel, const QString& aMessage);
    void Debug(const QString& aMessage) { Log(llDebug, aMessage); }
    void Info(const QString& aMessage) { Log(llInfo, aMessage); }
    void Warning(const QString& aMessage) { Log(llWarning, aMessage); }
    void Error(const QString& aMessage) { Log(llError, aMessage); }

    QString Filename() const;
    void SetFilename(const QString& aFilename);

    // Read under CriticalSection().
    const std::deque<std::unique_ptr<TLogEvent>>& LogEvents() const { return fLogEvents; }
    void SetOnLogEvent(TOnLogEvent aOnLogEvent);

    // 0 to 3 for debug to error; 4 when "--logLevel" was out of range, so nothing is kept.
    quint8 MinimalLogLevel() const { return fMinimalLogLevel.load(); }
    // Re-reads "--logLevel"; the program reads it once at creation, tests after changing the command line.
    void ReadMinimalLogLevel();
    bool IsEnabled(TLogLevel aLevel) const { return aLevel >= fMinimalLogLevel.load(); }

private:
    TLogger();
    void WriteToFile(const TLogEvent& aEvent);

    std::atomic<quint8> fMinimalLogLevel{llWarning};
    QString fFilename;
    std::deque<std::unique_ptr<TLogEvent>> fLogEvents;
    TOnLogEvent fOnLogEvent;
};

TLogger& Logger();

// The line log that the SMTP connections share. Each line starts with the writing thread's id and
// ": "; the credentials of the AUTH exchange are masked.
class TIdLogFileThreadSafe {
public:
    TIdLogFileThreadSafe();

    QString Filename() const;
    void SetFilename(const QString& aFilename);
    bool Active() const;
    void SetActive(bool aActive);

    // One conversation's view of the log: remembers whether the server just sent a challenge,
    // so the answer to it is masked.
    class TConnection {
    public:
        explicit TConnection(TIdLogFileThreadSafe& aLog)
            : fLog(aLog) {}
        void Sent(const QString& aText);
        void Received(const QString& aText);
        void Status(const QString& aText);

    private:
        TIdLogFileThreadSafe& fLog;
        bool fChallenged = false;
    };

    // Appends every line of aText as "<thread id>: <line>" in one write; errors are swallowed. An
    // AUTH command's credentials are masked whoever writes (the answers to a server's challenges
    // only a TConnection can tell, so SMTP clients write through one).
    void Write(const QString& aText);

private:
    mutable TVCriticalSection fCriticalSection;
    QString fFilename;
    bool fActive = false;
};

quint64 CurrentThreadNumber();
