// Small helpers shared by the tests.
#pragma once

#include "uLogger.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The message of the Exception that aCall raises; empty when it raises none.
QString ExceptionMessageOf(const std::function<void()>& aCall);

// Processes Qt events until aCondition holds or aTimeout passes; true when it held.
bool WaitFor(const std::function<bool()>& aCondition, std::chrono::milliseconds aTimeout);

// A free TCP port on the loopback address.
quint16 FreeLoopbackPort();

// Whether process aPid itself listens on TCP port aPort of the loopback address: another process
// that took a "free" port meanwhile answers connections there too.
bool ProcessListensOn(qint64 aPid, quint16 aPort);

// The path of a file under tests/fixtures.
QString FixturePath(const QString& aRelative);

// Full path of an installed program, or empty; tests that need a peer fail with the package's name.
QString FindProgram(const QString& aName);

// Whether the page-fetch helper aName is built in aFolder. Sets this process's environment, which
// the helper inherits, so that its browser runs off-screen, without a GPU and (as root) without its
// sandbox.
bool PreparePageFetchHelper(const QString& aName, const QString& aFolder);

// Port numbers whose decimal form contains aDigits ("404": 404, 1404, 4040 ... 40404 ...), from a
// random place on, so tests running at the same time try different ones first.
QList<quint16> PortsContaining(const QString& aDigits);

// A loopback port that refuses every connection for the life of the object: the port is bound
// but never listened on, so no other test can take it meanwhile.
class TClosedLoopbackPort {
public:
    TClosedLoopbackPort();
    // The first free port whose number contains aDigits; Port() is 0 when none was free.
    explicit TClosedLoopbackPort(const QString& aDigits);
    ~TClosedLoopbackPort();
    TClosedLoopbackPort(const TClosedLoopbackPort&) = delete;
    TClosedLoopbackPort& operator=(const TClosedLoopbackPort&) = delete;
    quint16 Port() const { return fPort; }

private:
    int fSocket = -1;
    quint16 fPort = 0;
};

// Gives the process the command line aArgs for one scope and puts the earlier one back after it.
class TCommandLineGuard {
public:
    explicit TCommandLineGuard(const QStringList& aArgs);
    ~TCommandLineGuard();
    TCommandLineGuard(const TCommandLineGuard&) = delete;
    TCommandLineGuard& operator=(const TCommandLineGuard&) = delete;

private:
    QStringList fSaved;
};

// Keeps the events the program logs while the object lives (and only those: events of earlier tests
// in the same process stay out). With a level below the logger's own, the logger keeps that level
// too for the object's life, so debug events can be checked.
class TLogCapture {
public:
    explicit TLogCapture(TLogLevel aMinimalLevel = llWarning);
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // The messages of aLevel or above, in order.
    QStringList Messages(TLogLevel aLevel = llDebug) const;
    // The same joined with line breaks.
    QString Text(TLogLevel aLevel = llDebug) const;

private:
    mutable std::mutex fMutex;
    std::vector<std::pair<TLogLevel, QString>> fEvents;
    std::unique_ptr<TCommandLineGuard> fLevelGuard;
};
