// The one-copy lock as a start on a data folder takes it: which folders it guards (the data folder,
// and the store's folder where the command line puts the store elsewhere), and the request to come
// to the front, which reaches the copy running on the same data folder however that folder is
// spelled or however deep it lies, and only from the account's own processes.
#include "TestSupport.h"
#include "uProgramMutex.h"
#include "uSingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

QString Canonical(const QString& aFolder) {
    return QDir(aFolder).canonicalPath();
}

// A folder under aBase whose path is exactly aLength bytes long (aBase is shorter by two at least).
QString FolderOfLength(const QString& aBase, int aLength) {
    QString path = aBase;
    while (aLength - path.size() > 60) {
        path += QLatin1Char('/') + QString(50, QLatin1Char('d'));
    }
    return path + QLatin1Char('/') + QString(aLength - path.size() - 1, QLatin1Char('d'));
}

// The system's Python, which another account may run (root's own may lie in its home).
QString SystemPython() {
    return QStandardPaths::findExecutable(QStringLiteral("python3"),
                                          {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

// Runs a Python snippet as the account "nobody": the other account of the tests below.
std::unique_ptr<QProcess> StartAsNobody(const QString& aScript, const QStringList& aArguments) {
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("setpriv"),
                   QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                               QStringLiteral("--clear-groups"), SystemPython(), QStringLiteral("-c"),
                               aScript} +
                       aArguments);
    return process;
}

} // namespace

TEST(SingleInstance, TheLockGuardsTheDataFolderAndAStoreTheCommandLinePutsOutsideIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.filePath(QStringLiteral("data/Quorvane"));
    const QString elsewhere = home.filePath(QStringLiteral("stores"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/sub")));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString link = home.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(data, link));

    struct TCase {
        const char* Name;
        QString DataFolder;
        std::optional<QString> DataFile; // the "dataFile" value; none: not given
        QStringList Folders;
    };
    const TCase cases[] = {
        {"the default store", data + QLatin1Char('/'), std::nullopt, {Canonical(data)}},
        {"a relative store name", data, QStringLiteral("mine.cur"), {Canonical(data)}},
        {"a store in a folder of the data folder", data, QStringLiteral("sub/mine.cur"), {Canonical(data)}},
        {"an absolute store in the data folder", data, data + QStringLiteral("/mine.cur"), {Canonical(data)}},
        {"a store elsewhere",
         data,
         elsewhere + QStringLiteral("/mine.cur"),
         {Canonical(elsewhere), Canonical(data)}},
        {"a store named relative to the data folder's parent",
         data,
         QStringLiteral("../../stores/mine.cur"),
         {Canonical(elsewhere), Canonical(data)}},
        {"a store in a folder that does not exist",
         data,
         home.filePath(QStringLiteral("none/mine.cur")),
         {Canonical(data)}},
        {"the data folder through a link", link, std::nullopt, {Canonical(data)}},
        {"a data folder not made yet",
         home.filePath(QStringLiteral("new/Quorvane/")),
         std::nullopt,
         {home.filePath(QStringLiteral("new/Quorvane"))}},
    };
    for (const TCase& c : cases) {
        const TCommandLineGuard commandLine(c.DataFile ? QStringList{QStringLiteral("dataFile"), *c.DataFile}
                                                       : QStringList{});
        EXPECT_EQ(SingleInstanceFolders(c.DataFolder), c.Folders)
            << c.Name << ": " << SingleInstanceFolders(c.DataFolder).join(' ').toStdString();
    }
}

// The request goes by the data folder, not by a socket path: any depth of folder works (a socket
// file's path is limited to 107 bytes), and two spellings of one folder meet.
TEST(SingleInstance, TheRestoreRequestReachesTheCopyOnTheSameDataFolderOnly) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString base = Canonical(home.path());
    struct TCase {
        const char* Name;
        QString Running;   // the data folder of the running copy
        QString Requester; // the data folder of the second start
        bool Reached;
    };
    const QString data = base + QStringLiteral("/data/Quorvane");
    const TCase cases[] = {
        {"the same folder", data, data, true},
        {"the same folder with a closing slash", data, data + QLatin1Char('/'), true},
        {"the same folder through a link", data, base + QStringLiteral("/link"), true},
        {"another folder", data, base + QStringLiteral("/other"), false},
        {"a folder of 107 bytes", FolderOfLength(base, 107), FolderOfLength(base, 107), true},
        {"a folder of 108 bytes", FolderOfLength(base, 108), FolderOfLength(base, 108), true},
        {"a folder of 300 bytes", FolderOfLength(base, 300), FolderOfLength(base, 300), true},
    };
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/other")));
    ASSERT_TRUE(QFile::link(data, base + QStringLiteral("/link")));
    for (const TCase& c : cases) {
        ASSERT_TRUE(QDir().mkpath(c.Running)) << c.Name;
        TRestoreServer server(c.Running);
        ASSERT_TRUE(server.Listening()) << c.Name;
        QSignalSpy requests(&server, &TRestoreServer::RestoreRequested);
        EXPECT_EQ(SendBringToFront(c.Requester, c.Reached ? 5000 : 300), c.Reached) << c.Name;
        if (c.Reached) {
            EXPECT_TRUE(WaitFor([&] { return requests.count() == 1; }, 10s)) << c.Name;
        } else {
            WaitFor([] { return false; }, 300ms);
            EXPECT_EQ(requests.count(), 0) << c.Name;
        }
    }
}

// The socket has no file whose permissions keep other accounts out: the running copy turns their
// requests away, and a second start sends its request only to a listener of its own account.
TEST(SingleInstance, OnlyTheAccountsOwnProcessesTalkToTheRunningCopy) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can start a peer as another account";
    }
    ASSERT_FALSE(SystemPython().isEmpty()) << "install the package python3";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString data = home.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QString name = RestoreServerName(data);

    {
        TRestoreServer server(data);
        ASSERT_TRUE(server.Listening());
        QSignalSpy requests(&server, &TRestoreServer::RestoreRequested);
        // The copy may hang up before the request is written: the other account learns nothing.
        const auto other = StartAsNobody(QStringLiteral("import socket, sys, time\n"
                                                        "s = socket.socket(socket.AF_UNIX)\n"
                                                        "s.connect(b'\\0' + sys.argv[1].encode())\n"
                                                        "try:\n"
                                                        "    s.sendall(b'BringQuorvaneToFront\\n')\n"
                                                        "    time.sleep(1)\n"
                                                        "except OSError:\n"
                                                        "    pass\n"
                                                        "print('SENT')\n"),
                                         {name});
        EXPECT_TRUE(WaitFor([&] { return other->state() == QProcess::NotRunning; }, 30s));
        EXPECT_TRUE(other->readAllStandardOutput().contains("SENT"))
            << other->readAllStandardError().toStdString();
        WaitFor([] { return false; }, 500ms);
        EXPECT_EQ(requests.count(), 0);
        // The account's own request still comes through.
        EXPECT_TRUE(SendBringToFront(data));
        EXPECT_TRUE(WaitFor([&] { return requests.count() == 1; }, 10s));
    }

    // Another account listens under the name: it is told nothing.
    const auto listener = StartAsNobody(QStringLiteral("import socket, sys\n"
                                                       "s = socket.socket(socket.AF_UNIX)\n"
                                                       "s.bind(b'\\0' + sys.argv[1].encode())\n"
                                                       "s.listen(1)\n"
                                                       "print('LISTENING', flush=True)\n"
                                                       "s.settimeout(20)\n"
                                                       "c, _ = s.accept()\n"
                                                       "c.settimeout(5)\n"
                                                       "data = b''\n"
                                                       "try:\n"
                                                       "    while True:\n"
                                                       "        part = c.recv(100)\n"
                                                       "        if not part: break\n"
                                                       "        data += part\n"
                                                       "except socket.timeout:\n"
                                                       "    pass\n"
                                                       "print('GOT', data.decode(), flush=True)\n"),
                                        {name});
    ASSERT_TRUE(
        WaitFor([&] { return listener->canReadLine() || listener->state() == QProcess::NotRunning; }, 30s));
    ASSERT_TRUE(listener->readLine().startsWith("LISTENING"))
        << listener->readAllStandardError().toStdString();
    EXPECT_FALSE(SendBringToFront(data));
    EXPECT_TRUE(WaitFor([&] { return listener->state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(QString::fromUtf8(listener->readAllStandardOutput()).trimmed(), QStringLiteral("GOT"));
}
