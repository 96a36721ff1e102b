// The program's clock as threads see it while the process ends: a worker that has been told to stop
// but not yet joined still reads the clock while the static objects are being destroyed.
#include "uClock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The reader's count of clock reads; never destroyed, as the reader outlives every static.
std::atomic<long>& Reads() {
    static auto* const reads = new std::atomic<long>(0);
    return *reads;
}

// Made before the clock is first read, so destroyed after the clock's own static objects would be:
// holds the exit there until the reader has read the clock many more times.
struct TReadsDuringExit {
    ~TReadsDuringExit() {
        const long from = Reads().load();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (Reads().load() < from + 1000 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
};

[[noreturn]] void ExitWhileAThreadReadsTheClock() {
    static TReadsDuringExit readsDuringExit;
    std::thread([] {
        for (;;) {
            [[maybe_unused]] const qint64 now = Clock()->MonotonicMs();
            ++Reads();
        }
    }).detach();
    while (Reads().load() == 0) {
        std::this_thread::yield();
    }
    std::exit(0);
}

} // namespace

TEST(ClockDeathTest, ThreadsStillRunningAtExitReadTheClockUntilTheProcessHasEnded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExitWhileAThreadReadsTheClock(), ::testing::ExitedWithCode(0), "");
}
