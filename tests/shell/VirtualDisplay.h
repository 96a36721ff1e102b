// A virtual X server of the test's own for programs that show real windows.
#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QString>
#include <chrono>

// An Xvfb server on a display number of its own choosing, for the life of the object. Tests may
// start theirs side by side: with -displayfd each server takes the first display whose lock file it
// can create, so no two share one.
class TVirtualDisplay {
public:
    TVirtualDisplay() {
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
    }
    TVirtualDisplay(const TVirtualDisplay&) = delete;
    TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;
    const QString& Display() const { return fDisplay; }

private:
    QProcess fServer;
    QString fDisplay;
};
