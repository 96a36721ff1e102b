// The page-fetch client against a stand-in helper program that records how it was started: the
// exact argument vector, the password line on standard input, the output file read and removed,
// the helper's exit codes, an overrunning helper ended with its children, a caller that stops
// wanting its page (its helper ended, its turn and its pacing left), and pacing; and what a started
// program is given of this process's descriptors.
#include "FileSizeLimit.h"
#include "HeldDescriptors.h"
#include "HttpTestPeers.h"
#include "ManualClock.h"
#include "ProxyTestHelpers.h"
#include "TestSupport.h"
#include "uCefConsoleHttpClient.h"
#include "uDownload.h"
#include "uProcessLaunch.h"
#include "uShutdown.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace {

// Alive and not a zombie waiting to be reaped.
bool ProcessAlive(qint64 aPid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(aPid));
    if (aPid <= 0 || !stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

struct HelperRun {
    QStringList args;
    QByteArray stdIn;
    qint64 pid = 0;
    qint64 child = 0;
    QStringList fds;          // with FAKE_PAGEFETCH_LIST_FDS: "number -> what it names"
    qint64 fileSizeLimit = 0; // the file-size limit it met and stopped at; 0 when none
};

class CefConsoleHttpClientPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fOutputDir = fDir.filePath(QStringLiteral("data"));
        QDir().mkpath(fOutputDir);
        qputenv("FAKE_PAGEFETCH_RECORD", fDir.filePath(QStringLiteral("runs.jsonl")).toLocal8Bit());
        qunsetenv("FAKE_PAGEFETCH_MODE");
        qunsetenv("FAKE_PAGEFETCH_BODY");
    }
    void TearDown() override {
        // A case that raised the program's end must not end the requests of the cases after it.
        SetApplicationTerminating(false);
        qunsetenv("FAKE_PAGEFETCH_RECORD");
        qunsetenv("FAKE_PAGEFETCH_MODE");
        qunsetenv("FAKE_PAGEFETCH_BODY");
    }

    std::vector<HelperRun> Runs() const {
        std::vector<HelperRun> runs;
        QFile file(fDir.filePath(QStringLiteral("runs.jsonl")));
        if (!file.open(QIODevice::ReadOnly)) {
            return runs;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty()) {
                continue;
            }
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            // A helper that met its file-size limit says so on a line of its own.
            if (object.contains(QStringLiteral("fileSizeLimit"))) {
                for (HelperRun& run : runs) {
                    if (run.pid == object.value(QStringLiteral("pid")).toInteger()) {
                        run.fileSizeLimit = object.value(QStringLiteral("fileSizeLimit")).toInteger();
                    }
                }
                continue;
            }
            HelperRun run;
            for (const auto& value : object.value(QStringLiteral("args")).toArray()) {
                run.args << value.toString();
            }
            run.stdIn = QByteArray::fromBase64(object.value(QStringLiteral("stdin")).toString().toLatin1());
            run.pid = object.value(QStringLiteral("pid")).toInteger();
            run.child = object.value(QStringLiteral("child")).toInteger();
            for (const auto& value : object.value(QStringLiteral("fds")).toArray()) {
                run.fds << value.toString();
            }
            runs.push_back(run);
        }
        return runs;
    }
    QStringList OutputFilesLeft() const {
        return QDir(fOutputDir).entryList({QStringLiteral("out*")}, QDir::Files);
    }
    std::shared_ptr<TCefConsoleHttpClient> MakeClient(std::shared_ptr<IProxyProvider> aProvider = nullptr,
                                                      bool aSingleProcess = false,
                                                      const QString& aCacheDir = {}) {
        return std::make_shared<TCefConsoleHttpClient>(
            QStringLiteral(QV_FAKE_PAGEFETCH), std::move(aProvider), aSingleProcess, fOutputDir, aCacheDir);
    }

    QTemporaryDir fDir;
    QString fOutputDir;
};

TEST_F(CefConsoleHttpClientPeer, ArgumentsStayOneValueEachAndThePasswordGoesToStandardInput) {
    qputenv("FAKE_PAGEFETCH_BODY", "\xEF\xBB\xBF<html>caf\xC3\xA9\nline 2\rline 3</html>");
    const auto provider = std::make_shared<TFixedProxyProvider>(
        MakeRoute(ptHttp, 3128, QStringLiteral("proxy user"), QStringLiteral("p\"w d")));
    const QString cache = fDir.filePath(QStringLiteral("cache dir"));
    const auto client = MakeClient(provider, true, cache);
    const QString url = QStringLiteral("http://site.example/a?q=\"x y\" -outputFile \"/tmp/evil\"&b=1");
    QString text;
    client->Get(url, text, nullptr, nullptr);

    EXPECT_EQ(text, QStringLiteral("<html>café\r\nline 2\r\nline 3</html>\r\n"));
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    const QStringList& args = runs[0].args;
    ASSERT_EQ(args.size(), 15) << args.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(args.mid(1, 11),
              (QStringList{QStringLiteral("-url"), url, QStringLiteral("-singleProcess"),
                           QStringLiteral("true"), QStringLiteral("-proxyHost"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("-proxyPort"), QStringLiteral("3128"), QStringLiteral("-proxyUser"),
                           QStringLiteral("proxy user"), QStringLiteral("-outputFile")}));
    EXPECT_TRUE(args[12].startsWith(QDir(fOutputDir).filePath(QStringLiteral("out"))))
        << args[12].toStdString();
    EXPECT_EQ(args.mid(13), (QStringList{QStringLiteral("-cacheDir"), cache}));
    EXPECT_EQ(runs[0].stdIn, QByteArray("p\"w d\n"));
    EXPECT_FALSE(args.join(QLatin1Char(' ')).contains(QStringLiteral("p\"w d")));
    EXPECT_TRUE(OutputFilesLeft().isEmpty());
}

// Whatever this process holds open (its connections to the sites, its files), a program it starts
// gets its standard streams and nothing more: the page-fetch helper, and the programs of the other
// starts.
TEST_F(CefConsoleHttpClientPeer, StartedProgramsGetOnlyTheirStandardStreams) {
    qputenv("FAKE_PAGEFETCH_LIST_FDS", "1");
    const auto unsetList = qScopeGuard([] { qunsetenv("FAKE_PAGEFETCH_LIST_FDS"); });
    const THeldDescriptors held(fDir.filePath(QStringLiteral("held.txt")));
    ASSERT_TRUE(held.Held());
    const QString helper = QStringLiteral(QV_FAKE_PAGEFETCH);
    // The page goes to a file, not onto the test's output.
    const QStringList arguments = {QStringLiteral("-outputFile"), fDir.filePath(QStringLiteral("page.html"))};
    struct TCase {
        const char* Name;
        std::function<void()> Start;
    };
    const TCase cases[] = {
        {"the page-fetch helper",
         [this] {
             QString text;
             MakeClient()->Get(QStringLiteral("http://site.example/"), text, nullptr, nullptr);
             EXPECT_EQ(text, QStringLiteral("<html>page</html>\r\n"));
         }},
        {"a program waited for",
         [&helper, &arguments] { EXPECT_EQ(ExecuteCommand(helper, arguments, true, false, 60000), 0); }},
        {"a program left running",
         [&helper, &arguments] {
             EXPECT_GT(ExecuteCommandAndGetProcessHandle(helper, arguments, false), 0);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::size_t before = Runs().size();
        c.Start();
        ASSERT_TRUE(WaitFor([&] { return Runs().size() == before + 1; }, std::chrono::seconds(60)));
        const QStringList fds = Runs().back().fds;
        EXPECT_EQ(DescriptorNumbers(fds),
                  (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}))
            << fds.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(CefConsoleHttpClientPeer, ProxyHandOverCases) {
    struct Case {
        const char* name;
        std::shared_ptr<IProxyProvider> provider;
        QStringList proxyArgs;
        QByteArray stdIn;
    };
    const Case cases[] = {
        // A proxy without authentication: an empty user value, and one empty line to read.
        {"no credentials",
         std::make_shared<TFixedProxyProvider>(MakeRoute(ptHttp, 8080)),
         {QStringLiteral("-proxyHost"), QStringLiteral("127.0.0.1"), QStringLiteral("-proxyPort"),
          QStringLiteral("8080"), QStringLiteral("-proxyUser"), QString()},
         "\n"},
        // The helper can only use HTTP proxies: a SOCKS proxy is never handed to it.
        {"socks",
         std::make_shared<TFixedProxyProvider>(
             MakeRoute(ptSocks5, 1080, QStringLiteral("u"), QStringLiteral("p"))),
         {},
         ""},
        {"no provider", nullptr, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fDir.filePath(QStringLiteral("runs.jsonl")));
        const auto client = MakeClient(c.provider);
        QString text;
        client->Get(QStringLiteral("http://site.example/"), text, nullptr, nullptr);
        EXPECT_EQ(text, QStringLiteral("<html>page</html>\r\n"));
        const auto runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        const qsizetype at = runs[0].args.indexOf(QStringLiteral("-outputFile"));
        ASSERT_GE(at, 3);
        EXPECT_EQ(runs[0].args.mid(3, at - 3), c.proxyArgs);
        EXPECT_EQ(runs[0].stdIn, c.stdIn);
    }
}

TEST_F(CefConsoleHttpClientPeer, OnlyAnHttpProxyReachesTheHelperWhateverTheProvider) {
    // A single stored proxy is a provider too, and it hands out any type: the helper would take a
    // SOCKS proxy for an HTTP one, so the request fails before any helper starts.
    struct Case {
        const char* name;
        TProxyTypeEnum type;
        bool runs;
    };
    const Case cases[] = {{"http", ptHttp, true}, {"socks4", ptSocks4, false}, {"socks5", ptSocks5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fDir.filePath(QStringLiteral("runs.jsonl")));
        const auto proxy = MakeProxy({.Type = c.type,
                                      .Host = QStringLiteral("127.0.0.1"),
                                      .Port = 1080,
                                      .Auth = true,
                                      .User = QStringLiteral("u"),
                                      .Password = QStringLiteral("p")});
        const auto client = MakeClient(proxy);
        QString text;
        QString error;
        try {
            client->Get(QStringLiteral("http://site.example/"), text, nullptr, nullptr);
        } catch (const Exception& e) {
            error = e.Message();
        }
        const auto runs = Runs();
        if (c.runs) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            ASSERT_EQ(runs.size(), 1u);
            EXPECT_TRUE(runs[0].args.contains(QStringLiteral("-proxyHost")));
        } else {
            EXPECT_TRUE(runs.empty());
            EXPECT_EQ(error, QStringLiteral("The proxy 127.0.0.1:1080 is not an HTTP proxy; pages loaded "
                                            "through the browser helper can only use HTTP proxies."));
            EXPECT_TRUE(text.isEmpty());
        }
        EXPECT_TRUE(OutputFilesLeft().isEmpty());
    }
}

TEST_F(CefConsoleHttpClientPeer, HelperErrorExitRaisesAnEmptyMessageAndLeavesNoFile) {
    qputenv("FAKE_PAGEFETCH_MODE", "fail");
    const auto client = MakeClient();
    QString text = QStringLiteral("before");
    try {
        client->Get(QStringLiteral("http://site.example/gone"), text, nullptr, nullptr);
        ADD_FAILURE() << "no error raised";
    } catch (const TUrlGetException& e) {
        EXPECT_TRUE(e.Message().isEmpty()) << e.Message().toStdString();
    }
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(Runs().size(), 1u);
    EXPECT_TRUE(OutputFilesLeft().isEmpty());
}

TEST_F(CefConsoleHttpClientPeer, OverrunningHelperIsEndedWithItsChildren) {
    qputenv("FAKE_PAGEFETCH_MODE", "overrun");
    const auto client = MakeClient();
    client->SetReadTimeout(3000);
    const QString url = QStringLiteral("http://site.example/slow?pass=secret");
    QString message;
    try {
        QString text;
        client->Get(url, text, nullptr, nullptr);
    } catch (const TUrlGetException& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, QStringLiteral("Loading URL took too long: http://site.example/slow?pass=****"));
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_GT(runs[0].child, 0);
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(runs[0].pid) && !ProcessAlive(runs[0].child); },
                        std::chrono::seconds(10)));
    EXPECT_TRUE(OutputFilesLeft().isEmpty());
}

TEST_F(CefConsoleHttpClientPeer, AStoppedCallerEndsTheHelpersRunOrItsTurnBehindAnotherOne) {
#if defined(__SANITIZE_THREAD__)
    // The helper starts through QProcess while this test's threads run; after that start the thread
    // checker ends the process at the next new thread ("starting new threads after multi-threaded
    // fork is not supported").
    GTEST_SKIP() << "starts a helper while threads run: left out under the thread checker";
#endif
    qputenv("FAKE_PAGEFETCH_MODE", "overrun");
    const auto client = MakeClient();
    std::atomic<bool> firstWanted{true};
    std::atomic<bool> secondWanted{true};
    const auto get = [&client](const QString& aURL, std::atomic<bool>& aWanted) {
        QString text = QStringLiteral("untouched");
        client->Get(aURL, text, nullptr, [&aWanted] { return aWanted.load(); });
        return text;
    };
    auto first = std::async(std::launch::async,
                            [&] { return get(QStringLiteral("http://site.example/1"), firstWanted); });
    ASSERT_TRUE(WaitFor([&] { return Runs().size() == 1; }, std::chrono::seconds(10)));
    // The second caller waits for its turn behind the first one's helper, and leaves once stopped.
    auto second = std::async(std::launch::async,
                             [&] { return get(QStringLiteral("http://site.example/2"), secondWanted); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    secondWanted = false;
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the stopped caller waited for the other one's helper";
    EXPECT_EQ(second.get(), QStringLiteral("untouched"));
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // The first caller stopped: its helper (which would run for minutes) is ended with its child,
    // and the request ends empty without an error.
    firstWanted = false;
    ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the stopped caller waited for its helper";
    EXPECT_EQ(first.get(), QString());
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(runs[0].pid) && !ProcessAlive(runs[0].child); },
                        std::chrono::seconds(10)));
    EXPECT_TRUE(OutputFilesLeft().isEmpty());
}

// A caller with no stop of its own (an ad's contact read, say) still ends with the program: its
// helper is ended with its child, and the request ends without a page and without an error, long
// before the read time-out would have ended it with one.
TEST_F(CefConsoleHttpClientPeer, TheProgramsEndEndsARunWhoseCallerHasNoStop) {
#if defined(__SANITIZE_THREAD__)
    // The helper starts through QProcess while this test's threads run; after that start the thread
    // checker ends the process at the next new thread ("starting new threads after multi-threaded
    // fork is not supported").
    GTEST_SKIP() << "starts a helper while threads run: left out under the thread checker";
#endif
    qputenv("FAKE_PAGEFETCH_MODE", "overrun");
    const auto client = MakeClient();
    client->SetReadTimeout(30000);
    auto request = std::async(std::launch::async, [&client] {
        QString text = QStringLiteral("untouched");
        QString error = QStringLiteral("none");
        try {
            client->Get(QStringLiteral("http://site.example/"), text, nullptr, nullptr);
        } catch (const Exception& e) {
            error = QStringLiteral("raised: ") + e.Message();
        }
        return std::make_pair(text, error);
    });
    ASSERT_TRUE(WaitFor([&] { return Runs().size() == 1; }, std::chrono::seconds(10)));
    SetApplicationTerminating(true);
    const auto [text, error] = request.get();
    SetApplicationTerminating(false);
    EXPECT_EQ(error, QStringLiteral("none"));
    EXPECT_EQ(text, QString());
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(runs[0].pid) && !ProcessAlive(runs[0].child); },
                        std::chrono::seconds(10)));
    EXPECT_TRUE(OutputFilesLeft().isEmpty());
}

TEST_F(CefConsoleHttpClientPeer, AStoppedCallerEndsItsPacingWithoutStartingAHelper) {
    const TManualClockScope clock;
    const auto client = MakeClient();
    client->SetSleepTimeout(5);
    QString text;
    client->Get(QStringLiteral("http://site.example/1"), text, nullptr, nullptr);
    // Wanted when its turn comes, no longer once it has to wait for the pause.
    int asked = 0;
    text = QStringLiteral("untouched");
    client->Get(QStringLiteral("http://site.example/2"), text, nullptr, [&asked] { return ++asked == 1; });
    EXPECT_EQ(text, QStringLiteral("untouched"));
    EXPECT_EQ(clock->Waits(), (std::vector<TManualClock::TWait>{{std::chrono::seconds(5), true}}));
    EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(CefConsoleHttpClientPeer, PacingWaitsForTheSleepTimeoutBeforeTheNextHelperStarts) {
    // The pause passes on a manual clock, which only the client's wait moves.
    const TManualClockScope clock;
    const auto client = MakeClient();
    client->SetSleepTimeout(1);
    QString text;
    client->Get(QStringLiteral("http://site.example/1"), text, nullptr, nullptr);
    EXPECT_EQ(clock->Slept(), std::chrono::milliseconds(0));
    ASSERT_EQ(Runs().size(), 1u);
    client->Get(QStringLiteral("http://site.example/2"), text, nullptr, nullptr);
    // The second helper started only after the client had waited the whole pause.
    EXPECT_EQ(clock->Waits(), (std::vector<TManualClock::TWait>{{std::chrono::seconds(1), false}}));
    EXPECT_EQ(Runs().size(), 2u);
}

TEST_F(CefConsoleHttpClientPeer, PageFromStandardOutputWithoutAnOutputFolder) {
    qputenv("FAKE_PAGEFETCH_BODY", "caf\xC3\xA9");
    TCefConsoleHttpClient client(QStringLiteral(QV_FAKE_PAGEFETCH), nullptr, false, QString(), QString());
    QString text;
    client.Get(QStringLiteral("http://site.example/"), text, nullptr, nullptr);
    EXPECT_EQ(text, QStringLiteral("café\r\n"));
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_FALSE(Runs()[0].args.contains(QStringLiteral("-outputFile")));
}

// A page at the maximum is read whole; one byte more, or a helper that writes without end, ends the
// helper's run with a too-large error and leaves nothing, whether the page comes through an output
// file or the standard output. The helper's files may not pass the maximum and two seconds of its
// endless page (FileSizeLimit.h): should the client not end it, it stops there and the case fails
// naming that limit, rather than write without end until the disk is full.
TEST_F(CefConsoleHttpClientPeer, APagePastTheMaximumEndsTheHelperAndLeavesNothing) {
    // The client looks at the output file ten times a second, so a helper writing as fast as the
    // disk takes it gets far past the maximum before it is ended (hundreds of MiB a tenth of a
    // second): the endless page comes at a site's pace, which leaves a busy machine two seconds.
    constexpr qint64 kRate = kFileSizeSlack;
    constexpr qint64 kFileSizeLimit = kMaxPageBytes + 2 * kRate;
    struct Case {
        const char* name;
        bool outputFile;
        qint64 size; // -1: without end
        bool read;
    };
    const Case cases[] = {
        {"file at the maximum", true, kMaxPageBytes, true},
        {"file one byte past", true, kMaxPageBytes + 1, false},
        {"file without end", true, -1, false},
        {"output at the maximum", false, kMaxPageBytes, true},
        {"output one byte past", false, kMaxPageBytes + 1, false},
        {"output without end", false, -1, false},
    };
    qputenv("FAKE_PAGEFETCH_MODE", "size");
    qputenv("FAKE_PAGEFETCH_FILE_LIMIT", QByteArray::number(kFileSizeLimit));
    qputenv("FAKE_PAGEFETCH_RATE", QByteArray::number(kRate));
    const auto unsetLimit = qScopeGuard([] {
        qunsetenv("FAKE_PAGEFETCH_SIZE");
        qunsetenv("FAKE_PAGEFETCH_FILE_LIMIT");
        qunsetenv("FAKE_PAGEFETCH_RATE");
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fDir.filePath(QStringLiteral("runs.jsonl")));
        qputenv("FAKE_PAGEFETCH_SIZE", QByteArray::number(c.size));
        TCefConsoleHttpClient client(QStringLiteral(QV_FAKE_PAGEFETCH), nullptr, false,
                                     c.outputFile ? fOutputDir : QString(), QString());
        QString text = QStringLiteral("before");
        bool tooLarge = false;
        QString otherError;
        try {
            client.Get(QStringLiteral("http://site.example/big"), text, nullptr, nullptr);
        } catch (const TAnswerTooLargeException&) {
            tooLarge = true;
        } catch (const Exception& e) {
            otherError = QStringLiteral("an error of its own: ") + e.Message();
        }
        const auto runs = Runs();
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].fileSizeLimit, 0)
            << "the helper's output file reached its file-size limit of " << runs[0].fileSizeLimit
            << " bytes: the client did not end it at the maximum";
        EXPECT_EQ(tooLarge, !c.read) << otherError.toStdString();
        // The output file's text comes as lines joined with CR LF.
        EXPECT_EQ(text.trimmed().size(), c.read ? kMaxPageBytes : 0);
        EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(runs[0].pid); }, std::chrono::seconds(30)));
        EXPECT_TRUE(OutputFilesLeft().isEmpty());
    }
}

TEST_F(CefConsoleHttpClientPeer, FailuresBeforeOrInsteadOfARun) {
    QString text;
    // A helper that cannot be started.
    TCefConsoleHttpClient missing(fDir.filePath(QStringLiteral("no-such-helper")), nullptr, false, fOutputDir,
                                  {});
    try {
        missing.Get(QStringLiteral("http://site.example/"), text, nullptr, nullptr);
        ADD_FAILURE() << "no error raised";
    } catch (const TUrlGetException& e) {
        EXPECT_TRUE(e.Message().isEmpty());
    }
    EXPECT_TRUE(OutputFilesLeft().isEmpty());
    // An output folder where no file can be made.
    TCefConsoleHttpClient nowhere(QStringLiteral(QV_FAKE_PAGEFETCH), nullptr, false,
                                  fDir.filePath(QStringLiteral("missing/folder")), {});
    try {
        nowhere.Get(QStringLiteral("http://site.example/"), text, nullptr, nullptr);
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Couldn't create output file"));
    }
    // Not asked any more, or asked for what a helper cannot do: nothing runs.
    const auto client = MakeClient();
    client->Get(QStringLiteral("http://site.example/"), text, nullptr, [] { return false; });
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    const std::vector<std::function<void()>> unsupported = {
        [&] { client->Get(QStringLiteral("http://site.example/"), stream); },
        [&] { client->Get(QStringLiteral("http://site.example/"), stream, nullptr, nullptr); },
        [&] { client->Post(QStringLiteral("http://site.example/"), QStringList(), stream); },
        [&] {
            client->Post(QStringLiteral("http://site.example/"), QStringList(), stream, nullptr, nullptr);
        },
        [&] { client->Post(QStringLiteral("http://site.example/"), QStringList(), text, nullptr, nullptr); },
        [&] {
            client->Post(QStringLiteral("http://site.example/"), TMultiPartFormDataStream(), QString(),
                         stream, nullptr, nullptr);
        },
    };
    for (const auto& call : unsupported) {
        try {
            call();
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Not implemented"));
        }
    }
    EXPECT_TRUE(Runs().empty());
}

TEST(ProcessLaunchPeer, ExitCodesAndDetachedStarts) {
#if defined(__SANITIZE_THREAD__)
    // A detached start reaps its child on a thread of its own, made after the QProcess starts
    // before it; the thread checker ends the process there ("starting new threads after
    // multi-threaded fork is not supported").
    GTEST_SKIP() << "starts a thread after QProcess starts: left out under the thread checker";
#endif
    const QString shell = FindProgram(QStringLiteral("sh"));
    ASSERT_FALSE(shell.isEmpty());
    EXPECT_EQ(ExecuteCommand(shell, {QStringLiteral("-c"), QStringLiteral("exit 7")}, true, false, 30000), 7);
    EXPECT_EQ(ExecuteCommand(QStringLiteral("/no/such/program"), {}, true, false, 1000), -1);
    EXPECT_EQ(ExecuteCommand(shell, {QStringLiteral("-c"), QStringLiteral("sleep 1")}, true, false, 200), -1);
    EXPECT_EQ(ExecuteCommand(shell, {QStringLiteral("-c"), QStringLiteral("sleep 1")}, false, false, 0), 259);

    std::unique_ptr<QProcess> output;
    EXPECT_EQ(ExecuteCommandAndRedirectStdOut(shell,
                                              {QStringLiteral("-c"), QStringLiteral("read l; echo got:$l")},
                                              true, 30000, output, "line\n"),
              0u);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->readAllStandardOutput(), QByteArray("got:line\n"));
    EXPECT_EQ(ExecuteCommandAndRedirectStdOut(QStringLiteral("/no/such/program"), {}, true, 1000, output, {}),
              1u);
    // A child whose output passes the limit is ended, and nothing of its output is handed on.
    EXPECT_EQ(ExecuteCommandAndRedirectStdOut(FindProgram(QStringLiteral("yes")), {}, true, 600000, output,
                                              {}, {}, qint64{1} << 20),
              kProcessOutputTooLarge);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->state(), QProcess::NotRunning);
    EXPECT_TRUE(output->readAllStandardOutput().isEmpty());

    const TProcessHandle handle =
        ExecuteCommandAndGetProcessHandle(shell, {QStringLiteral("-c"), QStringLiteral("sleep 30")}, false);
    ASSERT_GT(handle, 0);
    EXPECT_TRUE(IsProcessRunning(handle));
    TerminateProcessHandle(handle);
    EXPECT_TRUE(WaitFor([&] { return !ProcessAlive(handle); }, std::chrono::seconds(10)));
}

} // namespace
