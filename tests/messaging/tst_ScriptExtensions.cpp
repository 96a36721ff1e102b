// The program's script functions against real peers: pages from a local server, mail through a
// local relay stub, the session's named locks shared by scripts on four threads (held locks given
// back when a script ends, an unmatched Leave refused), scripts stopped by an abort request or
// by shut-down while they loop, sleep or wait for a lock, and downloads that a run's stop ends
// (against a silent and a trickling server, and in the queue for the system download's file).
#include "HttpTestPeers.h"
#include "tst_ScriptSupport.h"
#include "uCriticalSectionsManager.h"
#include "uDownload.h"
#include "uScriptExtensions.h"
#include "uSettings.h"
#include "uShutdown.h"
#include "uUser.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

const QString kRunPrefix = QStringLiteral("Could not execute script.\r\n\r\n");
constexpr auto kPatience = std::chrono::seconds(20); // only reached when something hangs

// What the scripts of one test share, and executors made the way the program makes them.
class TExtensionsWorld {
public:
    TExtensionsWorld() {
        fServices->Settings = &fSettings;
        fServices->CriticalSections = &fLocks;
        fServices->SleepSecond = std::chrono::milliseconds(2);
    }
    IScriptExecutorPtr Executor() const {
        return TQuorvaneScriptExtensionsExecutorFactory(fServices).GetExecutor();
    }
    // The executor's run error text, or "no error".
    QString RunError(const QString& aScript) const {
        try {
            Executor()->Execute(aScript);
        } catch (const ECouldNotExecuteScript& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    }

    TSettings fSettings;
    TUser fUser;
    TCriticalSectionsManager fLocks;
    std::shared_ptr<TScriptServices> fServices = std::make_shared<TScriptServices>();
};

// Whether another thread can take the named lock now (taking and giving it back).
bool FreeForOthers(TCriticalSectionsManager& aLocks, const QString& aName) {
    return std::async(std::launch::async,
                      [&] {
                          TVCriticalSection& lock = aLocks.GetCriticalSectionInstance(aName);
                          if (!lock.TryAcquire()) {
                              return false;
                          }
                          lock.Release();
                          return true;
                      })
        .get();
}

// Adds "procedure Inside; procedure Outside;" counting the scripts between the two at once, and
// "procedure Started;" counting the scripts that have begun.
struct TGuard {
    std::atomic<int> Inside{0};
    std::atomic<int> MostInside{0};
    std::atomic<int> Entries{0};
    std::atomic<int> Started{0};
};

class TGuardListener : public TScriptExecutorListener {
public:
    explicit TGuardListener(TGuard& aGuard)
        : fGuard(aGuard) {}
    void OnScriptCompile(TScriptEnvironment& aEnvironment) override {
        aEnvironment.AddRoutine(QStringLiteral("procedure Inside;"), [this](TScriptRun&, const TScriptArgs&) {
            const int inside = ++fGuard.Inside;
            ++fGuard.Entries;
            int most = fGuard.MostInside.load();
            while (inside > most && !fGuard.MostInside.compare_exchange_weak(most, inside)) {
            }
            return TVariant();
        });
        aEnvironment.AddRoutine(QStringLiteral("procedure Outside;"),
                                [this](TScriptRun&, const TScriptArgs&) {
                                    --fGuard.Inside;
                                    return TVariant();
                                });
        aEnvironment.AddRoutine(QStringLiteral("procedure Started;"),
                                [this](TScriptRun&, const TScriptArgs&) {
                                    ++fGuard.Started;
                                    return TVariant();
                                });
    }
    void OnScriptExecute(TScriptRun&) override {}

private:
    TGuard& fGuard;
};

// Waits until aCount scripts have called Started.
bool WaitForStarts(const TGuard& aGuard, int aCount) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (aGuard.Started.load() < aCount) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The relay script: records the form fields of every post and answers with the scripted reply.
class TRelayStub {
public:
    explicit TRelayStub(TLocalHttpServer& aServer) {
        aServer.Server().Post("/send_mail.php",
                              [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
                                  const std::lock_guard lock(fMutex);
                                  fPosts.push_back(aRequest.params);
                                  aResponse.set_content(fReply, "text/xml");
                              });
    }
    void Answer(const std::string& aReply) {
        const std::lock_guard lock(fMutex);
        fReply = aReply;
    }
    std::vector<httplib::Params> Posts() {
        const std::lock_guard lock(fMutex);
        return fPosts;
    }

private:
    std::mutex fMutex;
    std::string fReply = R"(<?xml version="1.0"?><response status="ok" msg="sent"/>)";
    std::vector<httplib::Params> fPosts;
};

std::string Field(const httplib::Params& aFields, const char* aName) {
    const auto found = aFields.find(aName);
    return found != aFields.end() ? found->second : std::string("(missing)");
}

// A site whose pages stall: "/silent" takes the request and answers nothing, "/trickle" sends a
// byte every 20 ms and never ends its answer, both until the site ends; "/page" answers at once.
class TStallingSite {
public:
    TStallingSite() {
        fServer.Server().Get("/silent", [this](const httplib::Request&, httplib::Response& aResponse) {
            ++fStalled;
            std::unique_lock lock(fMutex);
            fEnded.wait_for(lock, std::chrono::minutes(10), [this] { return fEnding; });
            aResponse.status = 204;
        });
        // Not as text, which the server would compress and so hold back.
        fServer.Server().Get("/trickle", [this](const httplib::Request&, httplib::Response& aResponse) {
            ++fStalled;
            aResponse.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t, httplib::DataSink& aSink) {
                    while (!Ending()) {
                        if (!aSink.is_writable() || !aSink.write(".", 1)) {
                            return false;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    aSink.done();
                    return true;
                });
        });
        fServer.Server().Get("/page", [this](const httplib::Request&, httplib::Response& aResponse) {
            ++fPages;
            aResponse.set_content("page", "text/html");
        });
        fServer.Start();
    }
    ~TStallingSite() { End(); }
    TStallingSite(const TStallingSite&) = delete;
    TStallingSite& operator=(const TStallingSite&) = delete;

    void End() {
        const std::lock_guard lock(fMutex);
        fEnding = true;
        fEnded.notify_all();
    }
    QString Url(const char* aPath) const { return fServer.Url(QString::fromLatin1(aPath)); }

    std::atomic<int> fStalled{0};
    std::atomic<int> fPages{0};

private:
    bool Ending() {
        const std::lock_guard lock(fMutex);
        return fEnding;
    }

    std::mutex fMutex;
    std::condition_variable fEnded;
    bool fEnding = false;
    TLocalHttpServer fServer; // last: it stops before the members its handlers use
};

// The system download's file goes into a folder of the test's own while one lives.
class TDownloadFolderScope {
public:
    TDownloadFolderScope() { SetDownloadDataFolder(fDir.path()); }
    ~TDownloadFolderScope() { SetDownloadDataFolder(QString()); }
    TDownloadFolderScope(const TDownloadFolderScope&) = delete;
    TDownloadFolderScope& operator=(const TDownloadFolderScope&) = delete;

private:
    QTemporaryDir fDir;
};

// How a script's run ended: "output: " and its output, "aborted" for EScriptAborted, or the error
// text of ECouldNotExecuteScript.
QString Outcome(const IScriptExecutorPtr& aExecutor, const QString& aScript) {
    try {
        return QStringLiteral("output: ") + aExecutor->Execute(aScript);
    } catch (const EScriptAborted&) {
        return QStringLiteral("aborted");
    } catch (const ECouldNotExecuteScript& e) {
        return e.Message();
    }
}

// The outcome of a run on another thread; when it has not ended after a long while, the program's
// end is raised to let it go, and the outcome says that it hung.
QString OutcomeOf(std::future<QString>& aRun) {
    if (aRun.wait_for(kPatience) == std::future_status::ready) {
        return aRun.get();
    }
    SetApplicationTerminating(true);
    aRun.wait();
    SetApplicationTerminating(false);
    return QStringLiteral("hung");
}

} // namespace

TEST(ScriptExtensions, DownloadUrlReadsPagesAndTheExtractorsFindContacts) {
    QTemporaryDir downloads;
    SetDownloadDataFolder(downloads.path());
    TLocalHttpServer server;
    server.Server().Get("/ad.html", [](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_content("<p>Call (555) 123-4567 or write to seller@example.com</p>", "text/html");
    });
    server.Start();
    const TExtensionsWorld world;
    const QString script =
        QStringLiteral("var page: string;\nbegin\n  page := DownloadUrl('%1');\n"
                       "  Output('[' + GetPhoneNumber(page) + '|' + GetEmailAddress(page) + ']');\nend.");
    const struct {
        QString url;
        const char* expected;
    } kCases[] = {
        {server.Url(QStringLiteral("/ad.html")), "[555-123-4567|seller@example.com]"},
        {server.Url(QStringLiteral("/missing.html")), "[|]"}, // a failed download is the empty text
        {QStringLiteral("file:///etc/hostname"), "[|]"},      // only web pages are read
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(world.Executor()->Execute(script.arg(c.url)), QString::fromUtf8(c.expected)) << c.url;
    }
    EXPECT_EQ(world.Executor()->Execute(
                  QStringLiteral("Output(GetPhoneNumber('no number') + GetEmailAddress('a@'))")),
              QString());
}

TEST(ScriptExtensions, EmailMeMailsTheUserThroughTheRelay) {
    TLocalHttpServer server;
    TRelayStub stub(server);
    server.Start();
    TExtensionsWorld world;
    world.fSettings.SetRelayHost(server.HostAndPort());
    world.fSettings.SetRelaySenderAccount(QStringLiteral("notices@tolvex.example"));
    world.fUser.SetEMail(QStringLiteral("me@example.com"));

    // No signed-in user: the script fails and nothing is posted.
    EXPECT_EQ(world.RunError(QStringLiteral("EmailMe('s', 'b')")),
              kRunPrefix + QStringLiteral("EmailMe: no user is signed in. at 0.1"));
    world.fServices->CurrentUser = &world.fUser;

    EXPECT_EQ(world.Executor()->Execute(QStringLiteral(
                  "EmailMe('Prices & more', 'Average: ' + FormatFloat(',0.00', 1234.5)); Output('sent')")),
              QStringLiteral("sent"));
    auto posts = stub.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(Field(posts[0], "to"), "me@example.com");
    EXPECT_EQ(Field(posts[0], "subject"), "Prices & more");
    EXPECT_EQ(Field(posts[0], "message"), "Average: 1,234.50");
    EXPECT_EQ(Field(posts[0], "isPlainTextOnly"), "yes");
    EXPECT_EQ(Field(posts[0], "messageBase64Encoded"), "no");
    EXPECT_EQ(Field(posts[0], "account"), "notices@tolvex.example");

    // A relay error stops the script with the relay's text; a script may also catch it.
    stub.Answer(R"(<?xml version="1.0"?><response status="error" msg="quota reached"/>)");
    EXPECT_EQ(world.RunError(QStringLiteral("Output('a');\nEmailMe('s', 'b');\nOutput('b')")),
              kRunPrefix +
                  QStringLiteral(
                      "Send email failed. \r\nGot status: error\r\nError message: quota reached at 0.2"));
    EXPECT_EQ(
        world.Executor()->Execute(QStringLiteral("try EmailMe('s', 'b') except Output('not sent') end")),
        QStringLiteral("not sent"));
    EXPECT_EQ(stub.Posts().size(), 3u);
}

TEST(ScriptExtensions, FourThreadsShareNamedLocksWithoutDeadlock) {
    TExtensionsWorld world;
    TGuard guard;
    const QString script = QStringLiteral(
        "var i: Integer;\nbegin\n  for i := 1 to 5 do\n  begin\n"
        "    GlobalCriticalSectionEnter('orders');\n"
        "    GlobalCriticalSectionEnter('orders'); // entering again on the same thread is fine\n"
        "    GlobalCriticalSectionEnter('stock');\n"
        "    Inside;\n    Sleep(1);\n    Outside;\n"
        "    GlobalCriticalSectionLeave('stock');\n"
        "    GlobalCriticalSectionLeave('orders');\n    GlobalCriticalSectionLeave('orders');\n"
        "  end;\n"
        "  GlobalCriticalSectionEnter('orders'); // the end of the script gives it back\n"
        "  Output('done');\nend.");
    std::vector<std::future<QString>> runs;
    for (int thread = 0; thread < 4; ++thread) {
        runs.push_back(std::async(std::launch::async, [&] {
            IScriptExecutorPtr executor = world.Executor();
            executor->AddListener(std::make_unique<TGuardListener>(guard));
            return executor->Execute(script);
        }));
    }
    bool ended = true;
    for (auto& run : runs) {
        ended = ended && run.wait_for(kPatience) == std::future_status::ready;
    }
    if (!ended) {
        SetApplicationTerminating(true); // let the threads go before failing
        for (auto& run : runs) {
            run.wait();
        }
        SetApplicationTerminating(false);
        FAIL() << "the scripts deadlocked";
    }
    for (auto& run : runs) {
        EXPECT_EQ(run.get(), QStringLiteral("done"));
    }
    EXPECT_EQ(guard.Entries.load(), 20);
    EXPECT_EQ(guard.MostInside.load(), 1);
    EXPECT_TRUE(FreeForOthers(world.fLocks, QStringLiteral("orders")));
    EXPECT_TRUE(FreeForOthers(world.fLocks, QStringLiteral("stock")));
}

TEST(ScriptExtensions, LocksAScriptHoldsAreGivenBackAndOnlyItsOwnCanBeLeft) {
    TExtensionsWorld world;
    const QString name = QStringLiteral("held");
    // Ending, or failing, without Leave gives the lock back.
    EXPECT_EQ(world.Executor()->Execute(QStringLiteral("GlobalCriticalSectionEnter('held'); Output('in')")),
              QStringLiteral("in"));
    EXPECT_TRUE(FreeForOthers(world.fLocks, name));
    EXPECT_EQ(world.RunError(
                  QStringLiteral("GlobalCriticalSectionEnter('held');\nraise Exception.Create('failed')")),
              kRunPrefix + QStringLiteral("failed at 0.2"));
    EXPECT_TRUE(FreeForOthers(world.fLocks, name));

    // A Leave without an Enter of the same script is an error, also when another holds the lock.
    EXPECT_EQ(world.RunError(QStringLiteral("GlobalCriticalSectionLeave('never')")),
              kRunPrefix + QStringLiteral("GlobalCriticalSectionLeave: this script has not entered the lock "
                                          "\"never\". at 0.1"));
    TVCriticalSection& busy = world.fLocks.GetCriticalSectionInstance(QStringLiteral("busy"));
    busy.Enter();
    EXPECT_TRUE(world.RunError(QStringLiteral("GlobalCriticalSectionLeave('busy')"))
                    .contains(QStringLiteral("has not entered the lock \"busy\"")));
    EXPECT_TRUE(busy.IsHeldByCurrentThread());
    // Names are case-sensitive: "Busy" is another lock.
    EXPECT_EQ(world.Executor()->Execute(QStringLiteral(
                  "GlobalCriticalSectionEnter('Busy'); GlobalCriticalSectionLeave('Busy'); Output('other')")),
              QStringLiteral("other"));
    busy.Leave();

    // Without the session's locks the functions fail as script errors.
    TExtensionsWorld bare;
    bare.fServices->CriticalSections = nullptr;
    EXPECT_EQ(bare.RunError(QStringLiteral("GlobalCriticalSectionEnter('x')")),
              kRunPrefix + QStringLiteral("Named locks are not available to this script. at 0.1"));
}

// The names of the locks a run used are let go once no run holds or waits for them, however the run
// left them: left, still held at its end, entered twice and left once, held when it failed, or
// waited for until the run was stopped. A name the program itself asked for stays.
TEST(ScriptExtensions, TheNamesOfARunsLocksAreLetGoAfterIt) {
    TExtensionsWorld world;
    world.fLocks.GetCriticalSectionInstance(QStringLiteral("kept"));
    const int before = world.fLocks.Count();
    const struct {
        const char* Name;
        const char* Script;
        QString Outcome;
    } kCases[] = {
        {"entered and left",
         "var i: Integer; begin for i := 1 to 5000 do begin GlobalCriticalSectionEnter('n' + IntToStr(i)); "
         "GlobalCriticalSectionLeave('n' + IntToStr(i)); end; Output('ok'); end.",
         QStringLiteral("ok")},
        {"held at the end",
         "var i: Integer; begin for i := 1 to 100 do GlobalCriticalSectionEnter('h' + IntToStr(i)); "
         "Output('ok'); "
         "end.",
         QStringLiteral("ok")},
        {"entered twice, left once",
         "GlobalCriticalSectionEnter('t'); GlobalCriticalSectionEnter('t'); GlobalCriticalSectionLeave('t'); "
         "Output('ok')",
         QStringLiteral("ok")},
        {"one of the program's own",
         "GlobalCriticalSectionEnter('kept'); GlobalCriticalSectionLeave('kept'); Output('ok')",
         QStringLiteral("ok")},
        {"failed inside", "GlobalCriticalSectionEnter('f');\nraise Exception.Create('failed')",
         kRunPrefix + QStringLiteral("failed at 0.2")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        QString outcome;
        try {
            outcome = world.Executor()->Execute(QString::fromUtf8(c.Script));
        } catch (const ECouldNotExecuteScript& e) {
            outcome = e.Message();
        }
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_EQ(world.fLocks.Count(), before);
    }

    // One run holds a lock while another waits for it until it is stopped.
    TGuard guard;
    const auto holder = world.Executor();
    holder->AddListener(std::make_unique<TGuardListener>(guard));
    const auto waiter = world.Executor();
    waiter->AddListener(std::make_unique<TGuardListener>(guard));
    const auto run = [](const IScriptExecutorPtr& aExecutor, const char* aScript) {
        return std::async(std::launch::async, [aExecutor, aScript] {
            try {
                return aExecutor->Execute(QString::fromUtf8(aScript));
            } catch (const EScriptAborted&) {
                return QStringLiteral("stopped");
            }
        });
    };
    auto held = run(holder, "GlobalCriticalSectionEnter('w'); Started; while True do ;");
    const bool holding = WaitForStarts(guard, 1);
    auto waited = run(waiter, "Started; GlobalCriticalSectionEnter('w'); Output('never')");
    const bool waiting = WaitForStarts(guard, 2);
    EXPECT_EQ(world.fLocks.Count(), before + 1);
    waiter->RequestAbort();
    EXPECT_EQ(waited.get(), QStringLiteral("stopped"));
    holder->RequestAbort();
    EXPECT_EQ(held.get(), QStringLiteral("stopped"));
    EXPECT_TRUE(holding && waiting);
    EXPECT_EQ(world.fLocks.Count(), before);
}

TEST(ScriptExtensions, AbortAndShutDownStopScriptsThatLoopSleepOrWait) {
    TExtensionsWorld world;
    TVCriticalSection& busy = world.fLocks.GetCriticalSectionInstance(QStringLiteral("busy"));
    busy.Enter();
    const char* const kScripts[] = {
        "Started; while True do ;",
        "Started; Sleep(100000)",
        "Started; GlobalCriticalSectionEnter('busy'); Output('never')",
    };
    const auto startAll = [&](TGuard& aGuard, std::vector<IScriptExecutorPtr>& aExecutors) {
        std::vector<std::future<QString>> runs;
        for (const char* script : kScripts) {
            IScriptExecutorPtr executor = world.Executor();
            executor->AddListener(std::make_unique<TGuardListener>(aGuard));
            aExecutors.push_back(executor);
            runs.push_back(std::async(std::launch::async, [executor, script] {
                try {
                    return executor->Execute(QString::fromUtf8(script));
                } catch (const EScriptAborted&) {
                    return QStringLiteral("stopped");
                }
            }));
        }
        return runs;
    };

    // An abort request stops the one executor it is made to.
    {
        TGuard guard;
        std::vector<IScriptExecutorPtr> executors;
        auto runs = startAll(guard, executors);
        ASSERT_TRUE(WaitForStarts(guard, 3));
        for (const IScriptExecutorPtr& executor : executors) {
            executor->RequestAbort();
        }
        for (auto& run : runs) {
            ASSERT_EQ(run.wait_for(kPatience), std::future_status::ready);
            EXPECT_EQ(run.get(), QStringLiteral("stopped"));
        }
        // An aborted executor runs nothing more.
        EXPECT_THROW(executors[0]->Execute(QStringLiteral("Output('x')")), EScriptAborted);
    }
    // Shut-down stops them all.
    {
        TGuard guard;
        std::vector<IScriptExecutorPtr> executors;
        auto runs = startAll(guard, executors);
        ASSERT_TRUE(WaitForStarts(guard, 3));
        SetApplicationTerminating(true);
        for (auto& run : runs) {
            const bool ready = run.wait_for(kPatience) == std::future_status::ready;
            EXPECT_TRUE(ready);
            if (ready) {
                EXPECT_EQ(run.get(), QStringLiteral("stopped"));
            }
        }
        SetApplicationTerminating(false);
    }
    busy.Leave();
    EXPECT_TRUE(FreeForOthers(world.fLocks, QStringLiteral("busy")));
}

// The scripts nobody watches (replies, auto-replies, auto-runs) have a time limit, a setting: one
// that loops or sleeps past it fails with an error saying so, and its reply is not sent; one that
// ends within it runs as before. The default is generous.
TEST(ScriptExtensions, ScriptsThatRunPastTheirTimeLimitFail) {
    TExtensionsWorld world;
    EXPECT_EQ(world.fSettings.ScriptTimeLimitSeconds(), 300);
    world.fSettings.SetScriptTimeLimitSeconds(1);
    const QString failed = QStringLiteral("Could not execute script.\r\n\r\nThe script ran longer than its "
                                          "time limit of 1 seconds and was stopped.");
    std::vector<std::future<QString>> runs;
    for (const char* script : {"while True do ;", "Sleep(100000)", "repeat Output('x') until False"}) {
        runs.push_back(std::async(std::launch::async,
                                  [&world, script] { return world.RunError(QString::fromUtf8(script)); }));
    }
    for (auto& run : runs) {
        ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_EQ(run.get(), failed);
    }
    EXPECT_EQ(world.Executor()->Execute(QStringLiteral("Sleep(5); Output('done')")), QStringLiteral("done"));
    // A stop request is not a failure of the script.
    const IScriptExecutorPtr executor = world.Executor();
    executor->RequestAbort();
    EXPECT_THROW(executor->Execute(QStringLiteral("while True do ;")), EScriptAborted);
}

// A script waiting for a page that does not come (a silent server, or one that trickles a byte now
// and then and never ends) is stopped by an abort request from another thread, by its time limit or
// by the program's end: its download ends with it, the script fails as the executor reports that
// stop and writes nothing after the call. So it is through the system download and through a
// download function of the caller's own (a client of its own), which gets the run's stop.
TEST(ScriptExtensions, AStoppedRunEndsTheDownloadItWaitsForAndGoesNoFurther) {
    const TDownloadFolderScope folder;
    const auto restore = qScopeGuard([] { SetApplicationTerminating(false); });
    enum TStop { Abort, TimeLimit, ProgramEnd };
    const QString timeLimitError =
        kRunPrefix +
        QStringLiteral("The script ran longer than its time limit of 1 seconds and was stopped.");
    struct TStopCase {
        const char* Name;
        TStop Stop;
        QString Outcome;
    };
    const TStopCase stops[] = {
        {"an abort request", Abort, QStringLiteral("aborted")},
        {"the time limit", TimeLimit, timeLimitError},
        {"the program's end", ProgramEnd, QStringLiteral("aborted")},
    };
    for (const bool ownClient : {false, true}) {
        for (const char* path : {"/silent", "/trickle"}) {
            for (const TStopCase& stop : stops) {
                SCOPED_TRACE(std::string(ownClient ? "a client of its own, " : "the system download, ") +
                             path + ", " + stop.Name);
                TStallingSite site;
                TExtensionsWorld world;
                if (ownClient) {
                    world.fServices->Download =
                        [client = std::make_shared<TVHttpClient>(nullptr, false, false, 1, 60000)](
                            const QString& aUrl, const TActiveFunction& aContinue, qint64) {
                            TDownloadResult result;
                            client->Get(aUrl, result.Text, nullptr, aContinue);
                            return result;
                        };
                }
                if (stop.Stop == TimeLimit) {
                    world.fSettings.SetScriptTimeLimitSeconds(1);
                }
                const IScriptExecutorPtr executor = world.Executor();
                const QString script =
                    QStringLiteral(
                        "var page: string;\nbegin\n  Output('before');\n  page := DownloadUrl('%1');\n"
                        "  Output('after' + page);\nend.")
                        .arg(site.Url(path));
                auto run =
                    std::async(std::launch::async, [executor, script] { return Outcome(executor, script); });
                if (stop.Stop != TimeLimit) {
                    EXPECT_TRUE(WaitFor([&site] { return site.fStalled.load() == 1; }, kPatience));
                    if (stop.Stop == Abort) {
                        executor->RequestAbort();
                    } else {
                        SetApplicationTerminating(true);
                    }
                }
                EXPECT_EQ(OutcomeOf(run), stop.Outcome);
                SetApplicationTerminating(false);
                EXPECT_EQ(executor->GetScriptOutput(), QStringLiteral("before"));
                // The time limit may come before the request does on a busy machine; the others
                // were given once the server had it.
                EXPECT_LE(site.fStalled.load(), 1);
            }
        }
    }
}

// The system download's file is used by one download at a time. A script queued behind another
// thread's stalled download leaves the queue once stopped, without asking the server anything, and
// the other download goes on.
TEST(ScriptExtensions, AStoppedDownloadLeavesItsTurnBehindAnotherThreadsStalledOne) {
    const TDownloadFolderScope folder;
    TStallingSite site;
    auto other =
        std::async(std::launch::async, [&site] { return DownloadFile(site.Url("/trickle"), nullptr, {}); });
    // However the test ends, the stalled download ends before its thread is waited for.
    const auto endSite = qScopeGuard([&site] { site.End(); });
    ASSERT_TRUE(WaitFor([&site] { return site.fStalled.load() == 1; }, kPatience));

    TExtensionsWorld world;
    TGuard guard;
    const IScriptExecutorPtr executor = world.Executor();
    executor->AddListener(std::make_unique<TGuardListener>(guard));
    auto run = std::async(std::launch::async, [executor, url = site.Url("/page")] {
        return Outcome(executor,
                       QStringLiteral("Output('before'); Started; Output(DownloadUrl('%1'))").arg(url));
    });
    EXPECT_TRUE(WaitForStarts(guard, 1));
    // Still waiting for its turn a while later.
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    executor->RequestAbort();
    EXPECT_EQ(OutcomeOf(run), QStringLiteral("aborted"));
    EXPECT_EQ(executor->GetScriptOutput(), QStringLiteral("before"));
    EXPECT_EQ(site.fPages.load(), 0);
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    site.End();
    EXPECT_EQ(other.wait_for(kPatience), std::future_status::ready);
}
