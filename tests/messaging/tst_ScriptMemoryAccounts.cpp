// What a run is charged: exactly what its own thread holds. Memory other threads take meanwhile is
// not the run's; runs at once keep to the program's one pool together; what a run gave back leaves
// the process before the next run starts; memory a host routine keeps without reserving meets the
// check made on every loop turn and call; many small objects count at their full cost.
#include "tst_ScriptSupport.h"
#include "uScriptExecutor.h"

#include <QByteArray>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <forward_list>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kMiB = qint64{1} << 20;
constexpr auto kPatience = std::chrono::seconds(60); // only reached when something hangs

const QString kOutOfMemory = QStringLiteral("EOutOfMemory: Out of memory");

// A point where a run waits, inside a host routine (so with no loop turn of its own), until the
// test lets it go; the test waits for it to get there.
class TPausePoint {
public:
    void Pause() {
        std::unique_lock lock(fMutex);
        fPaused = true;
        fChanged.notify_all();
        fChanged.wait_for(lock, kPatience, [this] { return fGo; });
    }
    bool WaitPaused() {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, kPatience, [this] { return fPaused; });
    }
    void Go() {
        const std::lock_guard lock(fMutex);
        fGo = true;
        fChanged.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fPaused = false;
    bool fGo = false;
};

// What the test routines keep, and the most a run held when it asked.
struct TKept {
    std::vector<QByteArray> Blocks;
    // One heap block each, with no list of them that grows in steps.
    std::forward_list<std::array<char, 48>> Small;
    qint64 MostHeld = 0;
};

// Output, and: Pause (see TPausePoint); Grow, which keeps 1 MiB, written, without reserving it;
// GrowSmall, which keeps about as much in blocks of 48 bytes, also without reserving it; NoteHeld,
// which notes what the run holds.
std::shared_ptr<TScriptEnvironment> AccountEnvironment(TKept& aKept, TPausePoint* aPause = nullptr) {
    auto environment = OutputEnvironment();
    environment->AddRoutine(QStringLiteral("procedure Pause;"), [aPause](TScriptRun&, const TScriptArgs&) {
        if (aPause != nullptr) {
            aPause->Pause();
        }
        return TVariant();
    });
    environment->AddRoutine(QStringLiteral("procedure Grow;"), [&aKept](TScriptRun&, const TScriptArgs&) {
        aKept.Blocks.emplace_back(qsizetype(kMiB), 'g');
        return TVariant();
    });
    environment->AddRoutine(QStringLiteral("procedure GrowSmall;"),
                            [&aKept](TScriptRun&, const TScriptArgs&) {
                                for (int i = 0; i < 16384; ++i) {
                                    aKept.Small.emplace_front().fill('s');
                                }
                                return TVariant();
                            });
    environment->AddRoutine(QStringLiteral("procedure NoteHeld;"),
                            [&aKept](TScriptRun& aRun, const TScriptArgs&) {
                                aKept.MostHeld = std::max(aKept.MostHeld, aRun.MemoryInUse());
                                return TVariant();
                            });
    return environment;
}

// How a run ended: its output, or its error as "class: message", or "aborted".
QString Outcome(TScriptRun& aRun) {
    try {
        aRun.Execute();
        return aRun.Output();
    } catch (const EScriptError& e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    } catch (const EScriptAborted&) {
        return QStringLiteral("aborted");
    }
}

// Sets the pool's limit for its life.
class TPoolLimit {
public:
    explicit TPoolLimit(qint64 aBytes)
        : fSaved(ScriptMemoryPoolLimit()) {
        SetScriptMemoryPoolLimit(aBytes);
    }
    ~TPoolLimit() { SetScriptMemoryPoolLimit(fSaved); }
    TPoolLimit(const TPoolLimit&) = delete;
    TPoolLimit& operator=(const TPoolLimit&) = delete;

private:
    qint64 fSaved;
};

} // namespace

// A run that holds nothing goes on while another thread takes more than its whole budget: before,
// the process's memory was the measure, and the run ended "Out of memory" for the other's.
TEST(ScriptMemoryAccounts, MemoryOtherThreadsTakeIsNotTheRuns) {
    TKept kept;
    TPausePoint pause;
    // Past the pause, loop turns enough for any check made only now and then.
    TScriptRun run(ScriptCompile(QStringLiteral("var i: Integer;\nbegin\n  Pause;\n"
                                                "  for i := 1 to 5000 do NoteHeld;\n  Output('done');\nend."),
                                 AccountEnvironment(kept, &pause)));
    run.SetMemoryBudget(64 * kMiB);
    QString outcome;
    std::thread runner([&] { outcome = Outcome(run); });
    const bool paused = pause.WaitPaused();
    {
        // Written, so it is resident, and held until the run is over.
        std::vector<char> taken(size_t(80 * kMiB), 'o');
        pause.Go();
        runner.join();
    }
    ASSERT_TRUE(paused);
    EXPECT_EQ(outcome, QStringLiteral("done"));
    EXPECT_LT(kept.MostHeld, kMiB);
    EXPECT_LT(run.MemoryPeak(), kMiB);
}

// Two runs on two threads, each within its own budget, the pool smaller than both together: the
// one that would take the pool past its limit ends "Out of memory", the other ends well, and the
// process never holds more than the pool above where it started.
TEST(ScriptMemoryAccounts, RunsAtOnceKeepToThePoolTogether) {
    constexpr qint64 kPool = 64 * kMiB;
    constexpr qint64 kSlack = 8 * kMiB;
    const TIsolatedOutcome isolated = RunIsolated(
        [] {
            const TPoolLimit pool(kPool);
            TKept kept;
            TPausePoint pause;
            const auto environment = AccountEnvironment(kept, &pause);
            // Lines of 512 Ki characters: 1 MiB each; 40 held, then 60 more wanted.
            const QString lines = QStringLiteral("var i: Integer; L: TStringList;\nbegin\n"
                                                 "  L := TStringList.Create;\n"
                                                 "  for i := 1 to %1 do L.Add(StringOfChar('%2', 524288));\n"
                                                 "  %3\n  Output('%2 done');\nend.");
            TScriptRun first(ScriptCompile(lines.arg(40).arg(QLatin1Char('a')).arg(QStringLiteral("Pause;")),
                                           environment));
            TScriptRun second(ScriptCompile(lines.arg(60).arg(QLatin1Char('b')).arg(QString()), environment));
            first.SetMemoryBudget(kPool);
            second.SetMemoryBudget(kPool);
            const bool reset = ResetPeak();
            const qint64 base = StatusBytes("VmRSS");
            QString firstEnd;
            QString secondEnd;
            std::thread firstThread([&] { firstEnd = Outcome(first); });
            if (pause.WaitPaused()) {
                std::thread secondThread([&] { secondEnd = Outcome(second); });
                secondThread.join();
            }
            pause.Go();
            firstThread.join();
            const qint64 growth = reset && base >= 0 ? StatusBytes("VmHWM") - base : -1;
            return QStringList{firstEnd, secondEnd, QString::number(first.MemoryPeak() + second.MemoryPeak()),
                               QString::number(growth)}
                .join(QLatin1Char('\n'));
        },
        kPatience, rlim_t{4} << 30);
    ASSERT_TRUE(isolated.Returned) << (isolated.Hung ? "never returned" : "died");
    const QStringList parts = isolated.Result.split(QLatin1Char('\n'));
    ASSERT_EQ(parts.size(), 4) << isolated.Result;
    EXPECT_EQ(parts[0], QStringLiteral("a done"));
    EXPECT_EQ(parts[1], kOutOfMemory);
    EXPECT_LE(parts[2].toLongLong(), kPool + kSlack);
    if (!kSanitizerHeap) {
        EXPECT_GE(parts[3].toLongLong(), 0);
        EXPECT_LE(parts[3].toLongLong(), kPool + kSlack);
    }
}

// A run that grows without reserving, its own budget the whole pool, while another run holds most of
// the pool: the check made on every loop turn and call sees the pool as well as the run's own account,
// so the growing run ends "Out of memory" with the two together near the pool's limit, and the process
// within the pool. A run that keeps less than the pool has left ends well. Checking only the run's own
// account on every turn, the growing run went on to its own budget, the two near twice the pool.
TEST(ScriptMemoryAccounts, GrowthWithoutAReservationMeetsThePoolOnEveryTurn) {
    constexpr qint64 kPool = 64 * kMiB;
    // What the runs may hold past the pool: a step of the grower's, and what its list of steps takes.
    constexpr qint64 kStep = 4 * kMiB;
    // What the process may take past the pool: the runs' threads, code and the allocator's rounding.
    constexpr qint64 kSlack = 8 * kMiB;
    const struct {
        const char* Name;
        const char* Source;
        const char* End;
    } kCases[] = {
        {"blocks of 1 MiB", "begin while True do Grow; end.", nullptr},
        {"many small blocks", "begin repeat GrowSmall until False; end.", nullptr},
        {"less than the pool has left", "var i: Integer; begin for i := 1 to 8 do Grow; Output('kept'); end.",
         "kept"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        const QString source = QString::fromUtf8(c.Source);
        const TIsolatedOutcome isolated = RunIsolated(
            [&source] {
                const TPoolLimit pool(kPool);
                TKept kept;
                TPausePoint pause;
                const auto environment = AccountEnvironment(kept, &pause);
                // 40 lines of 1 MiB, reserved as they are made, held while the other run grows.
                TScriptRun holder(ScriptCompile(
                    QStringLiteral("var i: Integer; L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                                   "  for i := 1 to 40 do L.Add(StringOfChar('h', 524288));\n"
                                   "  Pause;\n  Output('held');\nend."),
                    environment));
                TScriptRun grower(ScriptCompile(source, environment));
                holder.SetMemoryBudget(kPool);
                grower.SetMemoryBudget(kPool);
                const bool reset = ResetPeak();
                const qint64 base = StatusBytes("VmRSS");
                QString holderEnd;
                QString growerEnd;
                std::thread holderThread([&] { holderEnd = Outcome(holder); });
                if (pause.WaitPaused()) {
                    std::thread growerThread([&] { growerEnd = Outcome(grower); });
                    growerThread.join();
                }
                pause.Go();
                holderThread.join();
                const qint64 growth = reset && base >= 0 ? StatusBytes("VmHWM") - base : -1;
                return QStringList{holderEnd, growerEnd, QString::number(holder.MemoryPeak()),
                                   QString::number(grower.MemoryPeak()), QString::number(growth)}
                    .join(QLatin1Char('\n'));
            },
            kPatience, rlim_t{4} << 30);
        ASSERT_TRUE(isolated.Returned) << (isolated.Hung ? "never returned" : "died");
        const QStringList parts = isolated.Result.split(QLatin1Char('\n'));
        ASSERT_EQ(parts.size(), 5) << isolated.Result;
        std::printf(
            "%s: %s; the holder held at most %.1f MiB, the grower %.1f MiB; the process grew %.1f MiB\n",
            c.Name, parts[1].toUtf8().constData(), double(parts[2].toLongLong()) / double(kMiB),
            double(parts[3].toLongLong()) / double(kMiB), double(parts[4].toLongLong()) / double(kMiB));
        EXPECT_EQ(parts[0], QStringLiteral("held"));
        const qint64 together = parts[2].toLongLong() + parts[3].toLongLong();
        EXPECT_GE(parts[2].toLongLong(), 40 * kMiB);
        if (c.End == nullptr) {
            EXPECT_EQ(parts[1], kOutOfMemory);
            EXPECT_GE(together, kPool - kStep);
        } else {
            EXPECT_EQ(parts[1], QString::fromUtf8(c.End));
        }
        EXPECT_LE(together, kPool + kStep);
        if (!kSanitizerHeap) {
            EXPECT_GE(parts[4].toLongLong(), 0);
            EXPECT_LE(parts[4].toLongLong(), kPool + kSlack);
        }
    }
}

namespace {

// Routines of the account environment for an executor's scripts.
class TAccountListener : public TScriptExecutorListener {
public:
    explicit TAccountListener(TKept& aKept)
        : fKept(aKept) {}
    void OnScriptCompile(TScriptEnvironment& aEnvironment) override {
        aEnvironment.AddRoutine(QStringLiteral("procedure NoteHeld;"),
                                [this](TScriptRun& aRun, const TScriptArgs&) {
                                    fKept.MostHeld = std::max(fKept.MostHeld, aRun.MemoryInUse());
                                    return TVariant();
                                });
    }
    void OnScriptExecute(TScriptRun&) override {}

private:
    TKept& fKept;
};

} // namespace

// A run that let go of much, with small variables made among it still kept, leaves the memory it
// freed resident unless it is handed back. The next run of the program may take its whole budget,
// and the process then holds no more than its base before the first run plus that.
TEST(ScriptMemoryAccounts, TheNextRunStartsFromTheProgramsBase) {
    constexpr qint64 kBudget = 64 * kMiB;
    constexpr qint64 kSlack = 8 * kMiB;
    const TIsolatedOutcome isolated = RunIsolated(
        [] {
            TKept kept;
            const auto executor = std::make_shared<TScriptExecutor>();
            executor->AddListener(std::make_unique<TAccountListener>(kept));
            // Compiled once before the base is taken, so the environment is part of it.
            executor->Compile(QStringLiteral("NoteHeld"));
            const qint64 base = StatusBytes("VmRSS");
            // 256 Ki lines of 500 characters: about 256 MiB, let go when the run ends; a small variable
            // kept every 1,024 lines stays between them.
            const QString first = executor->Execute(
                QStringLiteral("var i: Integer; L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                               "  for i := 1 to 262144 do begin\n    L.Add(StringOfChar('a', 500));\n"
                               "    if i mod 1024 = 0 then SetVar('k' + IntToStr(i), IntToStr(i));\n  end;\n"
                               "  Output('built');\nend."));
            const qint64 between = StatusBytes("VmRSS") - base;
            executor->SetMemoryBudget(kBudget);
            const bool reset = ResetPeak();
            QString second;
            try {
                executor->Execute(QStringLiteral(
                    "var L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                    "  while True do begin L.Add(StringOfChar('b', 524288)); NoteHeld; end;\nend."));
                second = QStringLiteral("ran to its end");
            } catch (const ECouldNotExecuteScript& e) {
                second = e.Message().contains(QStringLiteral("Out of memory"))
                             ? QStringLiteral("out of memory")
                             : e.Message();
            }
            const qint64 peak = reset && base >= 0 ? StatusBytes("VmHWM") - base : -1;
            return QStringList{first, second, QString::number(kept.MostHeld), QString::number(between),
                               QString::number(peak)}
                .join(QLatin1Char('\n'));
        },
        kPatience, rlim_t{4} << 30);
    ASSERT_TRUE(isolated.Returned) << (isolated.Hung ? "never returned" : "died");
    const QStringList parts = isolated.Result.split(QLatin1Char('\n'));
    ASSERT_EQ(parts.size(), 5) << isolated.Result;
    EXPECT_EQ(parts[0], QStringLiteral("built"));
    EXPECT_EQ(parts[1], QStringLiteral("out of memory"));
    // The whole budget, less one line it could not add.
    EXPECT_GE(parts[2].toLongLong(), kBudget - 2 * kMiB);
    EXPECT_LE(parts[2].toLongLong(), kBudget);
    if (!kSanitizerHeap) {
        EXPECT_LE(parts[3].toLongLong(), kSlack) << "left resident after the first run";
        EXPECT_GE(parts[4].toLongLong(), 0);
        EXPECT_LE(parts[4].toLongLong(), kBudget + kSlack);
    }
}

// A host routine that keeps memory without reserving it: every loop turn and call checks the
// budget, so whatever the loop the run ends "Out of memory" within a step of its budget, and a run
// that keeps less ends well.
TEST(ScriptMemoryAccounts, MemoryKeptWithoutAReservationMeetsTheCheckOnEveryTurn) {
    constexpr qint64 kBudget = 16 * kMiB;
    // One step of 1 MiB past the budget, and the list holding the steps.
    constexpr qint64 kStep = 2 * kMiB;
    const struct {
        const char* Name;
        const char* Source;
        const char* End;
    } kCases[] = {
        {"while", "begin while True do Grow; end.", nullptr},
        {"repeat", "begin repeat Grow until False; end.", nullptr},
        {"for", "var i: Integer; begin for i := 1 to 100000 do Grow; end.", nullptr},
        {"routine calls",
         "procedure Down(n: Integer); begin Grow; if n > 0 then Down(n - 1); end;\nbegin Down(500); end.",
         nullptr},
        {"a loop of one pass", "var i: Integer; begin for i := 1 to 1 do Grow; Output('kept'); end.", "kept"},
        {"half the budget", "var i: Integer; begin for i := 1 to 8 do Grow; Output('kept'); end.", "kept"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        const QString source = QString::fromUtf8(c.Source);
        const TIsolatedOutcome isolated = RunIsolated(
            [&source] {
                TKept kept;
                TScriptRun run(ScriptCompile(source, AccountEnvironment(kept)));
                run.SetMemoryBudget(kBudget);
                const QString end = Outcome(run);
                return end + QLatin1Char('\n') + QString::number(run.MemoryPeak());
            },
            kPatience, rlim_t{4} << 30);
        ASSERT_TRUE(isolated.Returned) << (isolated.Hung ? "never returned" : "died");
        const qsizetype split = isolated.Result.lastIndexOf(QLatin1Char('\n'));
        EXPECT_EQ(isolated.Result.left(split), c.End != nullptr ? QString::fromUtf8(c.End) : kOutOfMemory);
        EXPECT_LE(isolated.Result.mid(split + 1).toLongLong(), kBudget + kStep);
    }
}

// Many small values, each a few blocks of the heap, kept by the thousand: the run ends "Out of
// memory" with the process holding about its budget. An array of empty arrays took a fifth more
// than its budget in one step: the blocks of its elements were not foreseen.
TEST(ScriptMemoryAccounts, ManySmallValuesEndWithinTheBudget) {
    constexpr qint64 kBudget = 128 * kMiB;
    constexpr qint64 kSlack = 4 * kMiB;
    const struct {
        const char* Name;
        const char* Source;
    } kCases[] = {
        {"objects in a list", "var L: TStringList;\nbegin\n  L := TStringList.Create;\n"
                              "  while True do L.AddObject('', TStringList.Create);\nend."},
        {"objects in an array", "var a: array of TStringList; i: Integer;\nbegin\n  SetLength(a, 2000000);\n"
                                "  for i := 0 to 1999999 do a[i] := TStringList.Create;\nend."},
        {"empty arrays made in an array",
         "var a: array of array of Integer; i: Integer;\nbegin\n  SetLength(a, 2000000);\n"
         "  for i := 0 to 1999999 do SetLength(a[i], 1);\nend."},
        {"small arrays in an array",
         "var a: array of array of Integer; i: Integer;\nbegin\n  SetLength(a, 400000);\n"
         "  for i := 0 to 399999 do SetLength(a[i], 10);\nend."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        const QString source = QString::fromUtf8(c.Source);
        const TIsolatedOutcome isolated = RunIsolated(
            [&source] {
                TKept kept;
                TScriptRun run(ScriptCompile(source, AccountEnvironment(kept)));
                run.SetMemoryBudget(kBudget);
                const bool reset = ResetPeak();
                const qint64 base = StatusBytes("VmRSS");
                const QString end = Outcome(run);
                const qint64 growth = reset && base >= 0 ? StatusBytes("VmHWM") - base : -1;
                return QStringList{end, QString::number(run.MemoryPeak()), QString::number(growth)}.join(
                    QLatin1Char('\n'));
            },
            kPatience, rlim_t{4} << 30);
        ASSERT_TRUE(isolated.Returned) << (isolated.Hung ? "never returned" : "died");
        const QStringList parts = isolated.Result.split(QLatin1Char('\n'));
        ASSERT_EQ(parts.size(), 3) << isolated.Result;
        EXPECT_EQ(parts[0], kOutOfMemory);
        EXPECT_LE(parts[1].toLongLong(), kBudget + kSlack);
        if (!kSanitizerHeap) {
            EXPECT_GE(parts[2].toLongLong(), 0);
            EXPECT_LE(parts[2].toLongLong(), kBudget + kSlack);
        }
    }
}
