// Scripts on several threads at once: runs share nothing (not even one compiled program's state),
// Sleep waits in short slices, and an abort request, the host's stop check or the program's shut-down
// stops a script that would otherwise never end.
#include "tst_ScriptSupport.h"
#include "uShutdown.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Twenty seconds bounds both the wait for the scripts to start and each wait for a result, so a
// stop that never takes effect ends as a failed assertion instead of a hung test run.
constexpr auto kPatience = std::chrono::seconds(20); // only reached when a script fails to stop

// Output, Sleep (milliseconds, as the tests need short waits) and Started, which counts scripts
// that have begun so the test knows when to stop them.
std::shared_ptr<TScriptEnvironment> ThreadEnvironment(std::atomic<int>& aStarted) {
    // The scripts below call Output, and the runs' Output() returns what they wrote; the two
    // routines and the variable added here come on top of that environment.
    auto environment = OutputEnvironment();
    environment->AddRoutine(QStringLiteral("procedure Sleep(ms: Cardinal);"),
                            [](TScriptRun& aRun, const TScriptArgs& aArgs) {
                                // The wait goes through the run's own Sleep rather than a thread
                                // sleep, so it falls under that run's stop handling; the endless
                                // script that sleeps for sixty seconds in the abort test relies on
                                // this.
                                aRun.Sleep(std::chrono::milliseconds(aArgs.Integer(0)));
                                return TVariant();
                            });
    environment->AddRoutine(QStringLiteral("procedure Started;"),
                            [&aStarted](TScriptRun&, const TScriptArgs&) {
                                ++aStarted;
                                return TVariant();
                            });
    // Id is declared without a value; each run sets its own with SetGlobal, which is how threads
    // sharing one compiled program still see different Ids.
    environment->AddVariable(QStringLiteral("Id"), QStringLiteral("Integer"));
    return environment;
}

// What one thread's run reports back: Aborted is set only when Execute threw EScriptAborted, and
// CleanedUp only by the cleanup registered on that run.
struct TOutcome {
    QString Output;
    bool Aborted = false;
    bool CleanedUp = false;
};

} // namespace

TEST(ScriptThreads, FourRunsAtOnceShareNothing) {
    std::atomic<int> started{0};
    auto environment = ThreadEnvironment(started);
    // Compiled once and run by the threads with even ids (2 and 4). For Id 2 the list holds 2, 4 …
    // 60 and sorts as text, so "10" comes first; for Id 4 it holds 4 … 120 and "100" comes first.
    // Each run appends a one-digit Id 30 times, so the length is 30.
    const auto shared = ScriptCompile(
        QStringLiteral(
            "var i: Integer; s: string; L: TStringList;\nbegin\n  L := TStringList.Create;\n"
            "  for i := 1 to 30 do begin\n    s := s + IntToStr(Id);\n    L.Add(IntToStr(i * Id));\n"
            "    if i mod 10 = 0 then Sleep(1);\n  end;\n  L.Sort;\n"
            "  Output(IntToStr(Length(s)) + ' ' + L[0] + ' ' + IntToStr(L.Count));\n  L.Free;\nend."),
        environment);
    std::vector<std::future<QString>> results;
    for (int id = 1; id <= 4; ++id) {
        // id is copied because the loop variable changes; environment and shared are captured by
        // reference and stay alive because every future is read before the test returns.
        results.push_back(std::async(std::launch::async, [&, id] {
            // Two threads share one compiled program, two compile their own at the same time.
            TScriptRun run(
                id % 2 == 0 ? shared
                            : ScriptCompile(QStringLiteral(
                                                "var i: Integer; s: string;\nbegin\n"
                                                "  for i := 1 to 30 do begin s := s + IntToStr(Id); if i mod "
                                                "10 = 0 then Sleep(1); end;\n"
                                                "  Output(IntToStr(Length(s)) + ' ' + Copy(s, 1, 1));\nend."),
                                            environment));
            // Set before Execute, on this run only; the odd-id runs print their Id as the first
            // character of s, giving "30 1" and "30 3".
            run.SetGlobal(QStringLiteral("Id"), TVariant(id));
            run.Execute();
            return run.Output();
        }));
    }
    // The futures are indexed by id minus one; get() blocks until that thread's run has finished.
    EXPECT_EQ(results[0].get(), QStringLiteral("30 1"));
    EXPECT_EQ(results[1].get(), QStringLiteral("30 10 30")); // "10" sorts before "2" as text
    EXPECT_EQ(results[2].get(), QStringLiteral("30 3"));
    EXPECT_EQ(results[3].get(), QStringLiteral("30 100 30"));
}

TEST(ScriptThreads, AbortStopsScriptsThatWouldNeverEnd) {
    std::atomic<int> started{0};
    auto environment = ThreadEnvironment(started);
    // Each source calls Started before its loop, so the counter reaches 4 only when all scripts
    // are running. The third one counts an Int64 up to nine quintillion, which in practice never
    // ends.
    const char* const kEndless[] = {
        "begin Started; while True do ; end.",
        "var i: Integer; begin Started; i := 0; repeat Inc(i) until False; end.",
        "var i: Int64; begin Started; for i := 0 to 9000000000000000000 do ; end.",
        // Not even a script that catches every error and sleeps can keep running.
        "begin Started; while True do try Sleep(60000); except Output('caught'); end; end.",
    };
    // Runs are made up front on this thread and held through unique_ptr, so the test thread can
    // call RequestAbort on the same objects the workers execute; the vector is not changed after
    // this, so the references the lambdas capture stay valid.
    std::vector<std::unique_ptr<TScriptRun>> runs;
    for (const char* source : kEndless) {
        runs.push_back(std::make_unique<TScriptRun>(ScriptCompile(QString::fromUtf8(source), environment)));
    }
    std::vector<std::future<TOutcome>> outcomes;
    for (auto& run : runs) {
        outcomes.push_back(std::async(std::launch::async, [&run] {
            TOutcome outcome;
            // outcome is the lambda's local and is copied on return, so CleanedUp can only be true
            // if the cleanup has run by the time Execute throws or returns.
            run->AddCleanup([&outcome] { outcome.CleanedUp = true; });
            try {
                run->Execute();
            } catch (const EScriptAborted&) {
                outcome.Aborted = true;
            }
            outcome.Output = run->Output();
            return outcome;
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The abort is requested only after all four scripts have entered their loops, so the test
    // stops running scripts rather than ones not yet started.
    while (started.load() < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(started.load(), 4);
    for (auto& run : runs) {
        // Called from the test thread while each Execute runs on its own worker thread.
        run->RequestAbort();
    }
    for (auto& outcome : outcomes) {
        ASSERT_EQ(outcome.wait_for(kPatience), std::future_status::ready) << "a script did not stop";
        const TOutcome result = outcome.get();
        EXPECT_TRUE(result.Aborted);
        EXPECT_TRUE(result.CleanedUp);
        // Empty output shows that the fourth script's except block never printed, so the abort did
        // not reach the script as an error it could catch.
        EXPECT_EQ(result.Output, QString());
    }
}

TEST(ScriptThreads, TheStopCheckAndShutDownStopScripts) {
    std::atomic<int> started{0};
    auto environment = ThreadEnvironment(started);
    const auto program =
        ScriptCompile(QStringLiteral("begin Started; while True do Sleep(5); end."), environment);
    std::atomic<bool> stop{false};
    auto byCheck = std::async(std::launch::async, [&] {
        TScriptRun run(program);
        // The run calls this check to decide whether to stop; it turns true only after the script
        // has called Started.
        run.SetStopCheck([&stop] { return stop.load(); });
        try {
            run.Execute();
        } catch (const EScriptAborted&) {
            // True only when Execute ended by EScriptAborted; a normal return gives false and
            // fails the expectation.
            return true;
        }
        return false;
    });
    while (started.load() < 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    ASSERT_EQ(byCheck.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(byCheck.get());

    // The program's shut-down flag stops a busy loop of routine calls too.
    const auto busy = ScriptCompile(
        QStringLiteral("function Next(i: Integer): Integer; begin Result := i + 1; end;\n"
                       "var i: Integer; begin Started; while True do i := Next(i) mod 1000; end."),
        environment);
    auto byShutdown = std::async(std::launch::async, [&] {
        TScriptRun run(busy);
        try {
            run.Execute();
        } catch (const EScriptAborted&) {
            return true;
        }
        return false;
    });
    // The counter is shared with the first run, which already counted once, so 2 means the busy
    // script has started.
    while (started.load() < 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The flag applies to the whole program; it is cleared before ASSERT_TRUE, because a failed
    // ASSERT would return early and leave it set for later tests.
    SetApplicationTerminating(true);
    const bool ready = byShutdown.wait_for(kPatience) == std::future_status::ready;
    SetApplicationTerminating(false);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(byShutdown.get());
}
