// The built program started as a user starts it, on a virtual X server: it shows its main window,
// is closed through that window's close request, exits with code 0, and leaves its data folder
// seeded with the templates and its log; no process of the run stays behind but the forward proxy
// (the browser's processes of its hidden pages included), and none had to be stopped for not ending.
// Two copies on two data folders each have a forward proxy of their own.
#include "ForwardProxyPeers.h"
#include "ProgramTestSupport.h"
#include "VirtualDisplay.h"
#include "uGuiMode.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The command lines of the running processes that mention aText.
QStringList ProcessesMentioning(const QString& aText) {
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0) {
            continue;
        }
        QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString line = QString::fromUtf8(file.readAll()).replace(QChar(0), QLatin1Char(' ')).trimmed();
        if (line.contains(aText)) {
            found << line;
        }
    }
    return found;
}

// The processes started by aPid, their children and so on: pid and command line.
QMap<qint64, QString> Descendants(qint64 aPid) {
    QMap<qint64, qint64> parents;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (pid.toLongLong() <= 0 || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QString stat = QString::fromUtf8(file.readAll());
        const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        parents.insert(pid.toLongLong(), fields.value(1).toLongLong());
    }
    QMap<qint64, QString> found;
    QList<qint64> pending{aPid};
    while (!pending.isEmpty()) {
        const qint64 parent = pending.takeFirst();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it) {
            if (it.value() == parent && !found.contains(it.key())) {
                QFile file(QStringLiteral("/proc/") + QString::number(it.key()) + QStringLiteral("/cmdline"));
                if (file.open(QIODevice::ReadOnly)) {
                    found.insert(it.key(),
                                 QString::fromUtf8(file.readAll()).replace(QChar(0), QLatin1Char(' ')));
                }
                pending << it.key();
            }
        }
    }
    return found;
}

} // namespace

TEST(MainProgramPeer, StartsShowsClosesThroughItsWindowAndExitsCleanly) {
    TVirtualDisplay display;
    ASSERT_FALSE(display.Display().isEmpty()) << "Xvfb did not start: install the package xvfb";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = ProgramEnvironment(home, display.Display());
    ASSERT_FALSE(environment.isEmpty());
    // The hidden pages start the browser: no sandbox (tests run as root in CI).
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // Informational lines too, so the run leaves a log (warnings and errors alone write none).
    program.start(ProgramPath(), {QStringLiteral("--logLevel=1")});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The forward-proxy child as the process table shows it: the program's own file, an argument
    // list with the absolute store path and the TTL setting.
    QStringList children;
    ASSERT_TRUE(WaitFor(
        [&] {
            children = ProcessesMentioning(QStringLiteral("--forwardProxy=yes"));
            return !children.filter(home.path()).isEmpty();
        },
        60s));
    const QString store = home.filePath(QStringLiteral("data/Quorvane/object_storage.cur"));
    EXPECT_EQ(children.filter(home.path()).value(0),
              ProgramPath() + QStringLiteral(" --forwardProxy=yes --proxiesFile=") + store +
                  QStringLiteral(" --proxyTtl=60"));

    // The window is up once the browser of its hidden pages runs beside the forward proxy.
    QMap<qint64, QString> browser;
    ASSERT_TRUE(WaitFor(
        [&] {
            browser = Descendants(program.processId());
            for (auto it = browser.begin(); it != browser.end();) {
                it = it.value().contains(QStringLiteral("QtWebEngineProcess")) ? std::next(it)
                                                                               : browser.erase(it);
            }
            return !browser.isEmpty();
        },
        60s))
        << "the hidden browsers did not start: " << program.readAllStandardError().toStdString();

    QProcess closer;
    closer.setProcessEnvironment(environment);
    closer.start(QStringLiteral(QV_X11_CLOSE_WINDOW), {QStringLiteral("Quorvane"), QStringLiteral("120")});
    ASSERT_TRUE(closer.waitForFinished(130000));
    EXPECT_EQ(closer.exitCode(), 0) << "the main window did not show; the closer said: "
                                    << closer.readAllStandardError().toStdString()
                                    << "\nthe program said: " << program.readAllStandardError().toStdString();
    EXPECT_TRUE(QString::fromLatin1(closer.readAllStandardOutput()).startsWith(QStringLiteral("SHOWN")));

    QElapsedTimer exit;
    exit.start();
    const bool ended = program.waitForFinished(120000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program did not end after its window was closed";
    const qint64 exitMs = exit.elapsed();
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    // Idle, the exit saves and goes: the browser's helpers end with their pages, and the zygotes,
    // which would only end with the program, are stopped without a wait.
    EXPECT_FALSE(errors.contains(QStringLiteral("did not end"))) << errors.toStdString();
    EXPECT_LT(exitMs, 30000) << errors.toStdString();

    const QString data = home.filePath(QStringLiteral("data/Quorvane/"));
    for (const char* file : {"object_storage.cur", "object_storage.tmp", "Places.cur", "Categories.cur",
                             "cats-bckpg.cur", "SearchOptions.cur", "GSMNetworks.cur", "ZIPCodes.cur"}) {
        EXPECT_TRUE(QFile::exists(data + QString::fromLatin1(file))) << file;
    }
    const QString log = ReadWholeFile(data + QStringLiteral("logs/log-" QV_VERSION ".log"));
    EXPECT_TRUE(log.contains(QStringLiteral("Quorvane " QV_VERSION " started"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Quorvane ends (exit code 0)"))) << log.toStdString();

    // The forward proxy is the only process of the run that may go on (it ends with its starter).
    WaitFor(
        [&] { return ProcessesMentioning(home.path()).filter(QStringLiteral("--forwardProxy")).isEmpty(); },
        20s);
    const QStringList left = ProcessesMentioning(home.path());
    for (const QString& line : left) {
        EXPECT_TRUE(line.contains(QStringLiteral("--forwardProxy=yes"))) << line.toStdString();
    }
    for (auto it = browser.cbegin(); it != browser.cend(); ++it) {
        QFile file(QStringLiteral("/proc/") + QString::number(it.key()) + QStringLiteral("/cmdline"));
        EXPECT_FALSE(file.open(QIODevice::ReadOnly) && file.readAll().contains("QtWebEngineProcess"))
            << "left behind: " << it.value().toStdString();
    }
}

// Started by root (someone who ran the README's commands with sudo) with nothing said about the
// browser's sandbox, which cannot run for root: the program runs its browser without it, shows its
// window, ends normally and leaves a warning in its log. CI runs as root.
TEST(MainProgramPeer, StartedAsRootRunsItsBrowserWithoutTheSandboxAndSaysSoInItsLog) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root sees this";
    }
    TVirtualDisplay display;
    ASSERT_FALSE(display.Display().isEmpty()) << "Xvfb did not start: install the package xvfb";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = ProgramEnvironment(home, display.Display());
    ASSERT_FALSE(environment.isEmpty());
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(ProgramPath(), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The browser of the hidden pages runs, and the window shows and closes.
    ASSERT_TRUE(WaitFor(
        [&] {
            const QMap<qint64, QString> children = Descendants(program.processId());
            return std::any_of(children.cbegin(), children.cend(),
                               [](const QString& aLine) {
                                   return aLine.contains(QStringLiteral("QtWebEngineProcess"));
                               }) ||
                   program.state() != QProcess::Running;
        },
        60s));
    ASSERT_EQ(program.state(), QProcess::Running)
        << "the program ended: " << program.readAllStandardError().toStdString();
    QProcess closer;
    closer.setProcessEnvironment(environment);
    closer.start(QStringLiteral(QV_X11_CLOSE_WINDOW), {QStringLiteral("Quorvane"), QStringLiteral("120")});
    ASSERT_TRUE(closer.waitForFinished(130000));
    EXPECT_EQ(closer.exitCode(), 0) << "the main window did not show; the closer said: "
                                    << closer.readAllStandardError().toStdString()
                                    << "\nthe program said: " << program.readAllStandardError().toStdString();
    const bool ended = program.waitForFinished(120000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program did not end after its window was closed";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    const QString log =
        ReadWholeFile(home.filePath(QStringLiteral("data/Quorvane/logs/log-" QV_VERSION ".log")));
    EXPECT_TRUE(log.contains(kRootWithoutSandboxWarning)) << log.toStdString();
    // The forward proxy ends with its starter.
    WaitFor([&] { return ProcessesMentioning(home.path()).isEmpty(); }, 20s);
}

// Two copies of the program on two data folders, whose forward proxies are asked for the same port:
// the first copy's takes it, the second's a free port of its own, and each copy's log names the
// port its browser goes through; each relays pages there. When the second copy's forward proxy
// ends (here: killed), that copy says so in its log and reaps it: no zombie waits for its end.
TEST(MainProgramPeer, TwoCopiesOnTwoDataFoldersEachHaveTheirOwnForwardProxy) {
    TVirtualDisplay display;
    ASSERT_FALSE(display.Display().isEmpty()) << "Xvfb did not start: install the package xvfb";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment first = ProgramEnvironment(home, display.Display());
    ASSERT_FALSE(first.isEmpty());
    first.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    const quint16 port = first.value(QString::fromLatin1(kForwardProxyPortVariable)).toUShort();
    QProcessEnvironment second = first;
    second.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data2")));
    TRawHttpPeer origin([](const TRawHttpPeer::TRequest& aRequest) {
        return TRawHttpPeer::Ok("origin saw " + aRequest.RequestLine());
    });

    struct TCopy {
        QString Data;
        std::unique_ptr<QProcess> Program = std::make_unique<QProcess>();
        quint16 Port = 0;
        qint64 ChildPid = 0;
        QString Log() const { return ReadWholeFile(Data + QStringLiteral("logs/log-" QV_VERSION ".log")); }
    };
    TCopy copies[2];
    copies[0].Data = home.filePath(QStringLiteral("data/Quorvane/"));
    copies[1].Data = home.filePath(QStringLiteral("data2/Quorvane/"));
    const QString answers =
        QStringLiteral("Forward proxy: the program's own forward proxy answers on 127.0.0.1:");
    for (int i = 0; i < 2; ++i) {
        TCopy& copy = copies[i];
        copy.Program->setProcessEnvironment(i == 0 ? first : second);
        copy.Program->start(ProgramPath(), {QStringLiteral("--logLevel=1")});
        ASSERT_TRUE(copy.Program->waitForStarted(10000));
        // One after the other: the second meets the first one's forward proxy on the port.
        ASSERT_TRUE(WaitFor(
            [&] {
                return copy.Log().contains(QStringLiteral("The main window is up")) ||
                       copy.Program->state() != QProcess::Running;
            },
            120s))
            << "copy " << i << " did not come up: " << copy.Program->readAllStandardError().toStdString();
        const QString log = copy.Log();
        const qsizetype at = log.indexOf(answers);
        ASSERT_GE(at, 0) << "copy " << i << ": " << log.toStdString();
        copy.Port =
            log.mid(at + answers.size()).section(QRegularExpression(QStringLiteral("\\D")), 0, 0).toUShort();
        const QStringList children = ProcessesMentioning(QStringLiteral("--proxiesFile=") + copy.Data);
        ASSERT_EQ(children.size(), 1) << "copy " << i;
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile command(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            if (pid.toLongLong() > 0 && command.open(QIODevice::ReadOnly) &&
                command.readAll().contains((QStringLiteral("--proxiesFile=") + copy.Data).toLocal8Bit())) {
                copy.ChildPid = pid.toLongLong();
            }
        }
        ASSERT_NE(copy.ChildPid, 0) << "copy " << i;
    }
    EXPECT_EQ(copies[0].Port, port);
    EXPECT_NE(copies[1].Port, port);
    EXPECT_NE(copies[1].Port, 0);
    for (const TCopy& copy : copies) {
        const std::string path = "/copy-on-" + std::to_string(copy.Port);
        const std::string answer =
            RawExchange(copy.Port,
                        "GET http://127.0.0.1:" + std::to_string(origin.Port()) + path +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                        10000);
        EXPECT_NE(answer.find("origin saw GET " + path + " HTTP/1.1"), std::string::npos) << answer;
    }

    ASSERT_EQ(::kill(static_cast<pid_t>(copies[1].ChildPid), SIGKILL), 0);
    const QString ended = QStringLiteral("The forward proxy on 127.0.0.1:%1 has ended (exit code %2)")
                              .arg(copies[1].Port)
                              .arg(128 + SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return copies[1].Log().contains(ended); }, 60s))
        << copies[1].Log().toStdString();
    EXPECT_TRUE(
        WaitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(copies[1].ChildPid)); }, 30s))
        << "the ended forward proxy is left a zombie";

    for (TCopy& copy : copies) {
        copy.Program->terminate();
        const bool stopped = copy.Program->waitForFinished(120000);
        if (!stopped) {
            copy.Program->kill();
            copy.Program->waitForFinished();
        }
        EXPECT_TRUE(stopped);
        EXPECT_EQ(copy.Program->exitCode(), 0) << copy.Program->readAllStandardError().toStdString();
    }
}
