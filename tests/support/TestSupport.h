// Small helpers shared by the tests.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// The message of the Exception that aCall raises; empty when it raises none.
QString ExceptionMessageOf(const std::function<void()>& aCall);

// Processes Qt events until aCondition holds or aTimeout passes; true when it held.
bool WaitFor(const std::function<bool()>& aCondition, std::chrono::milliseconds aTimeout);

// A free TCP port on the loopback address.
quint16 FreeLoopbackPort();

// The path of a file under tests/fixtures.
QString FixturePath(const QString& aRelative);

// Full path of an installed program, or empty; tests that need a peer fail with the package's name.
QString FindProgram(const QString& aName);

// A loopback port that refuses every connection for the life of the object: the port is bound
// but never listened on, so no other test can take it meanwhile.
class TClosedLoopbackPort {
public:
    TClosedLoopbackPort();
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
