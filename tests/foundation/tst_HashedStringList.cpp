/*
 * Tests the string list that keeps a hash index beside its ordered strings. Lookups and removals
 * match exactly, case included. Add skips a string already listed, while AddStrings and SetText
 * keep repeats. The index must follow the list through each change. A true first constructor
 * argument gives the list a named lock, and concurrent adds of one string through it must leave a
 * single copy.
 */
#include "uHashedStringList.h"

#include <QSet>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(HashedStringList, AddKeepsOneCopyAndLookupsAreExact) {
    // false gives a list with no lock, so CriticalSection is null.
    TVHashedStringList list(false, 16);
    EXPECT_EQ(list.CriticalSection(), nullptr);
    list.Add(QStringLiteral("A"));
    list.Add(QStringLiteral("A"));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Contains(QStringLiteral("A")));
    EXPECT_FALSE(list.Contains(QStringLiteral("a")));
    list.Add(QStringLiteral("a")); // a case twin is another string
    // The copy keeps insertion order.
    EXPECT_EQ(list.CreateStringsCopy(), (QStringList{"A", "a"}));
}

TEST(HashedStringList, RemoveTakesTheExactEntryOnly) {
    // Even with a lock, Remove matches case exactly: URLs differing only in case are two entries.
    TVHashedStringList list(true, 16);
    list.Add(QStringLiteral("http://x/A"));
    list.Add(QStringLiteral("http://x/a"));
    EXPECT_TRUE(list.Remove(QStringLiteral("http://x/a")));
    EXPECT_EQ(list.CreateStringsCopy(), QStringList{"http://x/A"});
    EXPECT_TRUE(list.Contains(QStringLiteral("http://x/A")));
    EXPECT_FALSE(list.Contains(QStringLiteral("http://x/a")));
    // Nothing matches here, so Remove returns false and the list stays as it was.
    EXPECT_FALSE(list.Remove(QStringLiteral("HTTP://X/A")));
    EXPECT_EQ(list.Count(), 1);
}

// AddNew is Add for each string in turn: nothing listed twice, neither what was there nor a
// repeat within the strings; the order is kept; an empty list of strings changes nothing.
TEST(HashedStringList, AddNewAddsEachStringNotThereYetInOrder) {
    // Before is added one by one, Added goes to AddNew, and After is the full expected list in
    // order.
    struct TCase {
        const char* Name;
        QStringList Before;
        QStringList Added;
        QStringList After;
    };
    const std::vector<TCase> cases = {
        {"into an empty list", {}, {"a", "b"}, {"a", "b"}},
        {"nothing", {"a"}, {}, {"a"}},
        {"one already there", {"a", "b"}, {"c", "b", "d"}, {"a", "b", "c", "d"}},
        {"a repeat among the added", {}, {"x", "y", "x", "x"}, {"x", "y"}},
        {"a case twin", {"A"}, {"a"}, {"A", "a"}},
    };
    for (const TCase& c : cases) {
        // A fresh list per case, so no case sees another's strings.
        TVHashedStringList list(true, 16);
        for (const QString& s : c.Before) {
            list.Add(s);
        }
        list.AddNew(c.Added);
        EXPECT_EQ(list.CreateStringsCopy(), c.After) << c.Name;
        for (const QString& s : c.After) {
            EXPECT_TRUE(list.Contains(s)) << c.Name;
        }
        // The index counts each string once: one remove takes it out.
        for (const QString& s : c.After) {
            // The first Remove must clear the string from the index; a second count of it would
            // keep Contains true.
            EXPECT_TRUE(list.Remove(s)) << c.Name;
            EXPECT_FALSE(list.Contains(s)) << c.Name;
        }
    }
}

// Three entries with "b" twice: the index counts both, so Contains stays true until the last "b"
// is removed.
TEST(HashedStringList, AddStringsKeepsDuplicatesAndTheIndexFollowsTheList) {
    TVHashedStringList list(false, 16);
    list.AddStrings({"b", "b", "c"});
    EXPECT_EQ(list.Count(), 3);
    list.Remove(QStringLiteral("b"));
    EXPECT_TRUE(list.Contains(QStringLiteral("b"))); // one "b" is still listed
    list.Remove(QStringLiteral("b"));
    EXPECT_FALSE(list.Contains(QStringLiteral("b")));
    EXPECT_EQ(list.CreateStringsCopy(), QStringList{"c"});
    // Clear empties the index with the list.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Contains(QStringLiteral("c")));
}

// SetText replaces everything and splits at CR LF or LF; the final break makes no empty fourth
// entry.
TEST(HashedStringList, TextRoundTripRebuildsTheIndex) {
    TVHashedStringList list(false, 16);
    list.Add(QStringLiteral("old"));
    list.SetText(QStringLiteral("one\r\ntwo\nthree\r\n"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_FALSE(list.Contains(QStringLiteral("old")));
    EXPECT_TRUE(list.Contains(QStringLiteral("two")));
    // Text joins with CR LF and ends with one, whatever breaks were read.
    EXPECT_EQ(list.Text(), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
    // An empty text gives an empty list, not one empty string.
    list.SetText(QString());
    EXPECT_EQ(list.Count(), 0);
}

TEST(HashedStringList, ThreadSafeListTakesItsNamedLockAndLosesNothingUnderThreads) {
    // true gives the list its lock, which the second half of the test takes by hand.
    TVHashedStringList list(true, 65536);
    ASSERT_NE(list.CriticalSection(), nullptr);
    EXPECT_TRUE(list.CriticalSection()->Name().startsWith(QStringLiteral("TVStringList CS-")));
    constexpr int kThreads = 4;
    constexpr int kItems = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&list] {
            // Every thread adds the same strings: each must end up exactly once.
            for (int i = 0; i < kItems; ++i) {
                list.Add(QStringLiteral("link-%1").arg(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads each add the same 2000 strings, so exactly 2000 must remain. A race between the
    // check and the insert in Add would leave more.
    EXPECT_EQ(list.Count(), kItems);
    const QStringList copy = list.CreateStringsCopy();
    // The set size equal to the count shows there are no duplicates among the 2000.
    EXPECT_EQ(QSet<QString>(copy.cbegin(), copy.cend()).size(), kItems);

    // Another thread waits while a caller holds the lock.
    list.CriticalSection()->Acquire();
    bool added = false;
    // The writer blocks in Add until the test thread releases the lock.
    std::thread writer([&] {
        list.Add(QStringLiteral("late"));
        added = true;
    });
    // The sleep gives the writer time to reach Add and block; the check below relies on that.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(list.Contains(QStringLiteral("late"))); // the lock is recursive for this thread
    // Release lets the writer through, and join waits for it to finish.
    list.CriticalSection()->Release();
    writer.join();
    // added is read only after join, so the two threads never touch it at once.
    EXPECT_TRUE(added);
    EXPECT_TRUE(list.Contains(QStringLiteral("late")));
}
