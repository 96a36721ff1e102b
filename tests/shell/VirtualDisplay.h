// A virtual X server of the test's own for programs that show real windows.
#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// An Xvfb server on a display number of its own choosing, for the life of the object. One at a
// time on the machine: two servers started together with -displayfd were seen to end up on the same
// display, where one test's program then never showed its window to its own closer.
class TVirtualDisplay {
public:
    TVirtualDisplay() {
        fLock = ::open("/tmp/quorvane-tests-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fLock >= 0) {
            ::flock(fLock, LOCK_EX);
        }
        const QString xvfb = FindProgram(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            return;
        }
        // -displayfd 1: the server writes its display number on its standard output once it is ready.
        fServer.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
        if (!fServer.waitForStarted(10000)) {
            return;
        }
        WaitFor([this] { return fServer.canReadLine() || fServer.state() != QProcess::Running; },
                std::chrono::seconds(30));
        const QString number = QString::fromLatin1(fServer.readLine()).trimmed();
        if (!number.isEmpty()) {
            fDisplay = QLatin1Char(':') + number;
        }
    }
    ~TVirtualDisplay() {
        fServer.terminate();
        fServer.waitForFinished(10000);
        if (fLock >= 0) {
            ::close(fLock); // and with it the lock
        }
    }
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;
    const QString& Display() const { return fDisplay; }

private:
    int fLock = -1;
    QProcess fServer;
    QString fDisplay;
};
