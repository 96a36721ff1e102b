// Shared main of every test binary: a private HOME and XDG folders, the command line captured,
// and a Qt application object so every test has an event loop. Binaries of windows (QV_TEST_GUI,
// linking qv_gui) get the program's own QApplication; a binary that drives Qt WebEngine
// (QV_TEST_BROWSER) gets a GUI application object (the program's, with QV_TEST_GUI too) and the
// browser's test environment; the others a QCoreApplication and need no display at all.
#include "LeftQueuedCalls.h"
#include "uCommandLine.h"
#include "uSynchronizator.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

#ifdef QV_TEST_GUI
#include "uApplication.h"
#include "uNestedLoopWatch.h"
using TestApplication = TApplication;
#elif defined(QV_TEST_BROWSER)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
using TestApplication = QCoreApplication;
#endif
#ifdef QV_TEST_BROWSER
#include <QLoggingCategory>
#endif

namespace {

// The names of dropped calls for the log: in queue order, each once, with how often it came.
QString NamedCalls(const QStringList& aNames) {
    QStringList names;
    QList<int> counts;
    for (const QString& name : aNames) {
        const qsizetype at = names.indexOf(name);
        if (at < 0) {
            names << name;
            counts << 1;
        } else {
            ++counts[at];
        }
    }
    QStringList items;
    for (qsizetype i = 0; i < names.size(); ++i) {
        items << (counts[i] > 1 ? QStringLiteral("%1 (%2 times)").arg(names[i]).arg(counts[i]) : names[i]);
    }
    return items.join(QStringLiteral(", "));
}

void DropQueuedCallsOf(const ::testing::TestInfo& aTest) {
    const QStringList dropped = Synch().ClearQueue();
    if (!dropped.isEmpty()) {
        std::fprintf(stderr, "%s.%s left %d queued calls; they are dropped: %s\n", aTest.test_suite_name(),
                     aTest.name(), static_cast<int>(dropped.size()), qUtf8Printable(NamedCalls(dropped)));
    }
}

// Takes the quit requests posted to the application, counting them.
class TQuitCatcher : public QObject {
public:
    int Caught = 0;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
        if (aWatched == qApp && aEvent->type() == QEvent::Quit) {
            ++Caught;
            return true;
        }
        return false;
    }
};

// What a test leaves in the process that the next one would meet. Calls a test queued for the
// window thread and did not wait for are dropped: they would run inside a later test, on objects
// that are gone, and hold off its wait for an empty queue. And the program's exit, run whole by a
// test, may ask the application to quit once more after its loop has ended; until the next
// application loop every loop then ends at once, so the next test's modal windows would close
// before they are answered. Each is named as it is dropped: the program at its end would meet it.
class TLeftStateListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& aTest) override {
        DropQueuedCallsOf(aTest);
        // A quit request still waiting to be handled (posted from another thread), or one already
        // taken, after which every loop ends at once.
        TQuitCatcher catcher;
        qApp->installEventFilter(&catcher);
        QCoreApplication::sendPostedEvents(qApp, QEvent::Quit);
        qApp->removeEventFilter(&catcher);
        constexpr int kRan = 1;
        QEventLoop probe;
        const QObject context;
        QTimer::singleShot(0, &context, [&probe] { probe.exit(kRan); });
        const bool quitTaken = probe.exec() != kRan;
        if (quitTaken) {
            // Only the application's own loop clears the request, as it begins and as it ends.
            QTimer::singleShot(0, &context, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        if (quitTaken || catcher.Caught > 0) {
            std::fprintf(stderr,
                         "%s.%s left a request to quit the application after its loop; it is dropped\n",
                         aTest.test_suite_name(), aTest.name());
        }
    }
};

} // namespace

void DropLeftQueuedCalls() {
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        DropQueuedCallsOf(*test);
    } else {
        Synch().ClearQueue();
    }
}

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
#ifdef QV_TEST_BROWSER
    // Read when the browser starts: no sandbox (tests run as root in CI) and no GPU off-screen.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) {
        flags = (flags + " --disable-gpu").trimmed();
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.constData(), 1);
    }
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif

    ::testing::InitGoogleTest(&argc, argv);
    SetCommandLineArgs(argc, argv);
    TestApplication app(argc, argv);
#ifdef QV_TEST_GUI
    // A window that handles events while its thread holds a lock can freeze the program: fail.
    // Once for each test and set of locks: the loop wakes up again and again while they are held.
    SetNestedLoopViolationHandler([](const QStringList& aHeldLocks) {
        static QSet<QString> reported;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString held = aHeldLocks.join(QStringLiteral(", "));
        const QString key =
            (test != nullptr ? QString::fromUtf8(test->name()) : QString()) + QLatin1Char('|') + held;
        if (!reported.contains(key)) {
            reported.insert(key);
            ADD_FAILURE() << "events handled on the window thread while it holds: " << held.toStdString();
        }
    });
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new TLeftStateListener);
    return RUN_ALL_TESTS();
}
