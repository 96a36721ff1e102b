// The flat hash table behind the search's link and title indexes: keys that share a hash, removals
// that must close the run they leave (also where it wraps around the table's end), growth, and a
// hash of 0, checked against a plain map through a long mixed run.
#include "uFlatHashTable.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Values told apart by the value itself, as the link index tells links with one hash apart.
const int* Find(const TFlatHashTable<int>& aTable, quint64 aHash, int aValue) {
    return aTable.Find(aHash, [aValue](int aHeld) { return aHeld == aValue; });
}
void Insert(TFlatHashTable<int>& aTable, quint64 aHash, int aValue) {
    aTable.Insert(aHash, aValue, [aValue](int aHeld) { return aHeld == aValue; });
}
bool Remove(TFlatHashTable<int>& aTable, quint64 aHash, int aValue) {
    return aTable.Remove(aHash, [aValue](int aHeld) { return aHeld == aValue; });
}

} // namespace

TEST(FlatHashTable, KeysSharingAHashAndRemovalsInTheirRun) {
    // Every row puts several values under a few hashes, so they sit in one run of slots, then
    // removes one and looks for all the others. Hash 0 is a key like any other.
    struct TCase {
        const char* Name;
        std::vector<quint64> Hashes; // value i goes under Hashes[i]
        int Removed;
    };
    const TCase cases[] = {
        {"one hash, first removed", {7, 7, 7, 7}, 0},
        {"one hash, last removed", {7, 7, 7, 7}, 3},
        {"two hashes interleaved", {7, 9, 7, 9, 7}, 1},
        {"hash 0 beside hash 1", {0, 1, 0, 1}, 0},
        {"a single key", {5}, 0},
    };
    for (const TCase& c : cases) {
        TFlatHashTable<int> table;
        for (std::size_t i = 0; i < c.Hashes.size(); ++i) {
            Insert(table, c.Hashes[i], int(i));
        }
        EXPECT_EQ(table.Size(), c.Hashes.size()) << c.Name;
        EXPECT_TRUE(Remove(table, c.Hashes[std::size_t(c.Removed)], c.Removed)) << c.Name;
        EXPECT_FALSE(Remove(table, c.Hashes[std::size_t(c.Removed)], c.Removed)) << c.Name;
        for (std::size_t i = 0; i < c.Hashes.size(); ++i) {
            const int* found = Find(table, c.Hashes[i], int(i));
            if (int(i) == c.Removed) {
                EXPECT_EQ(found, nullptr) << c.Name;
            } else {
                ASSERT_NE(found, nullptr) << c.Name << ": value " << i;
                EXPECT_EQ(*found, int(i)) << c.Name;
            }
        }
        // Inserting a value that is there replaces it rather than adding a second.
        if (c.Hashes.size() > 1) {
            const int kept = c.Removed == 0 ? int(c.Hashes.size()) - 1 : 0;
            Insert(table, c.Hashes[std::size_t(kept)], kept);
            EXPECT_EQ(table.Size(), c.Hashes.size() - 1) << c.Name;
        }
    }
}

TEST(FlatHashTable, AgreesWithAPlainMapThroughGrowthRemovalsAndClear) {
    // Few distinct hashes among many keys make long runs, which wrap around the table's end; the
    // removals then shift slots back across it.
    TFlatHashTable<int> table;
    TFlatHashTable<TNoValue> set;
    std::map<int, quint64> held; // value -> hash
    std::set<quint64> setHeld;
    // Set keys from 2 on: a hash of 0 shares its slots with 1, as the table says.
    const auto setKey = [](int aValue) { return quint64(aValue) + 2; };
    QRandomGenerator random(7);
    const auto hashOf = [](int aValue) { return quint64(aValue % 97) * 0x9e3779b97f4a7c15ULL; };
    for (int round = 0; round < 20000; ++round) {
        const int value = int(random.bounded(3000));
        if (random.bounded(3) == 0) {
            EXPECT_EQ(Remove(table, hashOf(value), value), held.erase(value) == 1);
        } else {
            Insert(table, hashOf(value), value);
            held[value] = hashOf(value);
        }
        set.Insert(setKey(value));
        setHeld.insert(setKey(value));
        if (round % 2 == 0) {
            EXPECT_EQ(set.Remove(setKey(value / 2)), setHeld.erase(setKey(value / 2)) == 1);
        }
    }
    EXPECT_EQ(table.Size(), held.size());
    for (int value = 0; value < 3000; ++value) {
        EXPECT_EQ(Find(table, hashOf(value), value) != nullptr, held.count(value) == 1) << value;
        EXPECT_EQ(set.Contains(setKey(value)), setHeld.count(setKey(value)) == 1) << value;
    }
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(Find(table, hashOf(1), 1), nullptr);
    EXPECT_FALSE(Remove(table, hashOf(1), 1));
    Insert(table, hashOf(1), 1);
    EXPECT_NE(Find(table, hashOf(1), 1), nullptr);
    // The set holds a key once, however often it is inserted.
    TFlatHashTable<TNoValue> once;
    once.Insert(42);
    once.Insert(42);
    EXPECT_EQ(once.Size(), 1u);
    EXPECT_TRUE(once.Remove(42));
    EXPECT_FALSE(once.Contains(42));
}
