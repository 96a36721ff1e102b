// Shared main of every test binary: a private HOME and XDG folders, the command line captured,
// and a Qt application object so every test has an event loop. Binaries of windows (QV_TEST_GUI,
// linking qv_gui) get the program's own QApplication; the others a QCoreApplication.
#include "uCommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

#ifdef QV_TEST_GUI
#include "uApplication.h"
using TestApplication = TApplication;
#else
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qv-test-XXXXXX"));
    if (!home.isValid()) {
        return 2;
    }
    const QByteArray root = home.path().toLocal8Bit();
    for (const char* sub : {"", "/data", "/config", "/runtime", "/cache"}) {
        QDir().mkpath(home.path() + QString::fromLatin1(sub));
    }
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("HOME", root.constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    ::testing::InitGoogleTest(&argc, argv);
    SetCommandLineArgs(argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
