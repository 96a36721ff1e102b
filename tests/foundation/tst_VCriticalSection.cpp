/*
 * Tests TVCriticalSection, a named recursive lock, and the per-thread bookkeeping around it. Each
 * lock gets the requested name plus a unique suffix. Its owner may enter repeatedly and must
 * release as often, other threads are kept out, and a release by a thread that does not hold it
 * raises ELockNotHeld. Entered is cleared by each release of the thread holding the lock, never by
 * another thread's. Per-thread lists read through LocksHeldByThisThread and ThisThreadHoldsLocks
 * are checked for order, recursion, TryAcquire and thread teardown, and a --DEBUG switch turns on
 * the HeldLockNames record.
 */
#include "TestSupport.h"
#include "uVCriticalSection.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(VCriticalSection, NamesCarryAUniqueSuffix) {
    const TVCriticalSection a(QStringLiteral("TLogger CriticalSection"));
    const TVCriticalSection b(QStringLiteral("TLogger CriticalSection"));
    EXPECT_TRUE(a.Name().startsWith(QStringLiteral("TLogger CriticalSection-")));
    EXPECT_NE(a.Name(), b.Name());
    // TThreadSafeObject names its lock after the object's name with CriticalSection appended, then
    // the same suffix rule applies.
    const TThreadSafeObject object(QStringLiteral("TProxy"));
    EXPECT_TRUE(object.GetCriticalSection().Name().startsWith(QStringLiteral("TProxy CriticalSection-")));
}

TEST(VCriticalSection, RecursiveForItsOwnerAndExclusiveForOthers) {
    TVCriticalSection cs(QStringLiteral("test"));
    cs.Acquire();
    cs.Acquire();
    EXPECT_TRUE(cs.Entered());
    bool otherGot = true;
    // TryAcquire from another thread fails at once instead of blocking while this thread holds the
    // lock twice.
    std::thread([&] { otherGot = cs.TryAcquire(); }).join();
    EXPECT_FALSE(otherGot);
    cs.Release();
    // Entered clears on every release, also a recursive one.
    EXPECT_FALSE(cs.Entered());
    // One of the two entries is still open, so the owner still holds the lock though Entered reads
    // false.
    EXPECT_TRUE(cs.IsHeldByCurrentThread());
    cs.Release();
    // After the second release the count is back to zero and another thread can take and give back
    // the lock.
    std::thread([&] {
        otherGot = cs.TryAcquire();
        cs.Release();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(VCriticalSection, ReleaseByAThreadThatDoesNotHoldItIsAnError) {
    TVCriticalSection cs(QStringLiteral("script lock"));
    // Releasing a lock nobody holds raises as well, not only a release by a thread other than the
    // holder.
    EXPECT_THROW(cs.Release(), ELockNotHeld);
    cs.Acquire();
    bool raised = false;
    std::thread([&] {
        try {
            cs.Release();
        } catch (const ELockNotHeld& e) {
            // The error message names the lock, so it can be found in a log.
            raised = e.Message().contains(cs.Name());
        }
    }).join();
    EXPECT_TRUE(raised);
    // The owner finally releases, so the lock is not left held at the end of the test.
    cs.Release();
}

TEST(VCriticalSection, WaitsForTheOwner) {
    TVCriticalSection cs(QStringLiteral("test"));
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // TVLock enters in its constructor and leaves in its destructor, one scope per
                // increment; 4 × 10000 = 40000 only if no two increments overlap.
                const TVLock lock(cs);
                ++counter;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, 40000);
}

TEST(VCriticalSection, HeldLockListOnlyWithDebugSwitch) {
    {
        // TCommandLineGuard sets the program's arguments for its scope: with --DEBUG every entry
        // is recorded, while the later --debugging switch records nothing.
        const TCommandLineGuard args({QStringLiteral("--DEBUG")});
        TVCriticalSection cs(QStringLiteral("debugged"));
        cs.Acquire();
        cs.Acquire();
        // HeldLockNames lists each entry, so a lock entered twice shows twice and loses one entry
        // per release.
        EXPECT_EQ(HeldLockNames().count(cs.Name()), 2);
        cs.Release();
        EXPECT_EQ(HeldLockNames().count(cs.Name()), 1);
        cs.Release();
        EXPECT_FALSE(HeldLockNames().contains(cs.Name()));
        // An uncontended TryAcquire succeeds and is recorded just like Acquire.
        EXPECT_TRUE(cs.TryAcquire());
        EXPECT_TRUE(HeldLockNames().contains(cs.Name()));
        cs.Release();
    }
    const TCommandLineGuard args({QStringLiteral("--debugging")});
    TVCriticalSection quiet(QStringLiteral("quiet"));
    quiet.Acquire();
    EXPECT_FALSE(HeldLockNames().contains(quiet.Name()));
    quiet.Release();
}

TEST(VCriticalSection, EnteredStaysSetWhileAnotherThreadHoldsTheLock) {
    // One thread's release must never clear the flag of the thread that took the lock right after it.
    TVCriticalSection cs(QStringLiteral("handed over"));
    std::atomic<int> cleared{0};
    // Each thread takes and drops the lock 20000 times and counts how often Entered read false
    // while it held the lock; any count above zero means another thread's release cleared it.
    const auto hammer = [&] {
        for (int i = 0; i < 20000; ++i) {
            cs.Acquire();
            if (!cs.Entered()) {
                ++cleared;
            }
            cs.Release();
            std::this_thread::yield(); // lets the other thread take the lock over
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(hammer);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(cleared, 0);
}

// Each thread lists the locks it holds, in the order taken, whatever order they are let go in; a
// lock taken again by its owner is listed once. Locks are still taken once the thread's other
// thread-locals are being destroyed (and objects destroyed at the program's exit take them after
// the main thread's): the list must still be there then.
TEST(VCriticalSection, EachThreadListsTheLocksItHolds) {
    TVCriticalSection a(QStringLiteral("a"));
    TVCriticalSection b(QStringLiteral("b"));
    TVCriticalSection c(QStringLiteral("c"));
    // One case per set of locks let go early: LetGo lists the releases, Left the names still
    // listed after them.
    struct TCase {
        const char* Name;
        std::vector<TVCriticalSection*> LetGo;
        QStringList Left;
    };
    const std::vector<TCase> cases = {
        {"none", {}, {a.Name(), b.Name(), c.Name()}}, {"the last", {&c}, {a.Name(), b.Name()}},
        {"the middle", {&b}, {a.Name(), c.Name()}},   {"the first", {&a}, {b.Name(), c.Name()}},
        {"all, first to last", {&a, &b, &c}, {}},
    };
    for (const TCase& testCase : cases) {
        QStringList held;
        bool otherHolds = true;
        std::thread([&] {
            // b is taken twice, so after the single b.Release below it is still held and listed
            // once, in its first place between a and c.
            for (TVCriticalSection* lock : {&a, &b, &b, &c}) {
                lock->Acquire();
            }
            b.Release();
            // A nested thread holds nothing of its own whatever its parent holds, since the lists
            // are per thread.
            std::thread([&] { otherHolds = ThisThreadHoldsLocks(); }).join();
            // For the middle case, b's second release leaves a and c, in the order they were
            // taken.
            for (TVCriticalSection* lock : testCase.LetGo) {
                lock->Release();
            }
            held = LocksHeldByThisThread();
            // Releases whatever is left, as often as needed, so the next case starts with every
            // lock free.
            for (TVCriticalSection* lock : {&a, &b, &c}) {
                while (lock->IsHeldByCurrentThread()) {
                    lock->Release();
                }
            }
        }).join();
        EXPECT_EQ(held, testCase.Left) << testCase.Name;
        EXPECT_FALSE(otherHolds) << testCase.Name;
    }

    // Its destructor runs during thread teardown, takes a lock and reads the list then, showing
    // the list still works while thread-locals are destroyed.
    struct TLocksAtThreadEnd {
        TVCriticalSection* Lock = nullptr;
        QStringList* Held = nullptr;
        bool* HoldsAfter = nullptr;
        ~TLocksAtThreadEnd() {
            if (Lock != nullptr) {
                Lock->Acquire();
                *Held = LocksHeldByThisThread();
                Lock->Release();
                *HoldsAfter = ThisThreadHoldsLocks();
            }
        }
    };
    QStringList heldAtEnd;
    bool holdsAfter = true;
    std::thread([&] {
        // Made before the thread first takes a lock, so destroyed after anything made for that.
        thread_local TLocksAtThreadEnd atEnd;
        atEnd.Lock = &a;
        atEnd.Held = &heldAtEnd;
        atEnd.HoldsAfter = &holdsAfter;
        a.Acquire();
        a.Release();
    }).join();
    // At teardown the list held only a, and releasing it emptied the list again.
    EXPECT_EQ(heldAtEnd, QStringList{a.Name()});
    EXPECT_FALSE(holdsAfter);
}

// A lock taken with TryAcquire is listed as one taken with Acquire: once, however often its owner
// enters it, until the last release; a try that fails lists nothing.
TEST(VCriticalSection, ATriedLockIsListedLikeAnAcquiredOne) {
    TVCriticalSection lock(QStringLiteral("tried"));
    // Try enters with TryAcquire, Take with Acquire; each case mixes them on one thread.
    enum TEntry { Try, Take };
    struct TCase {
        const char* Name;
        std::vector<TEntry> Entries;
    };
    const std::vector<TCase> cases = {
        {"one try", {Try}},
        {"two tries", {Try, Try}},
        {"acquired, then tried", {Take, Try}},
        {"tried, then acquired", {Try, Take}},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        std::vector<QStringList> listed;
        bool holdsAfter = true;
        std::thread([&] {
            for (const TEntry entry : testCase.Entries) {
                if (entry == Try) {
                    EXPECT_TRUE(lock.TryAcquire());
                } else {
                    lock.Acquire();
                }
                listed.push_back(LocksHeldByThisThread());
            }
            // One release per entry; the list must keep the lock until the last of them.
            for (std::size_t i = 0; i < testCase.Entries.size(); ++i) {
                lock.Release();
                listed.push_back(LocksHeldByThisThread());
            }
            holdsAfter = ThisThreadHoldsLocks();
        }).join();
        // For n entries, 2n - 1 snapshots show the lock and the last one is empty: two entries
        // give three lists with the lock, then an empty one after the final release.
        std::vector<QStringList> expected(testCase.Entries.size() * 2 - 1, QStringList{lock.Name()});
        expected.emplace_back();
        EXPECT_EQ(listed, expected);
        EXPECT_FALSE(holdsAfter);
    }

    lock.Acquire();
    bool got = true;
    // Seeded with a non-empty value, so the check sees that the list was actually read.
    QStringList listedByOther{QStringLiteral("not asked")};
    // A TryAcquire from another thread while this one holds the lock fails and adds nothing to
    // that thread's list.
    std::thread([&] {
        got = lock.TryAcquire();
        listedByOther = LocksHeldByThisThread();
    }).join();
    lock.Release();
    EXPECT_FALSE(got);
    EXPECT_EQ(listedByOther, QStringList());
}
