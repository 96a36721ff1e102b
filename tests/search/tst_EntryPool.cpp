// The pool the search takes its results from: entries made through it work as any other, live past
// the search, and the room of freed ones is taken again before new room is.
#include "uEntry.h"
#include "uEntryPool.h"

#include <gtest/gtest.h>
#include <set>

namespace {
IEntryPtr PooledEntry(int aIndex) {
    TParsedEntry data;
    data.Name = QStringLiteral("Result %1").arg(aIndex);
    data.Link = QStringLiteral("http://h.example/%1.html").arg(aIndex);
    return std::allocate_shared<TEntry>(TEntryPoolAllocator<TEntry>(), std::weak_ptr<TSearch>(), data);
}
} // namespace

TEST(EntryPool, FreedRoomIsTakenAgainFirst) {
    // More than one chunk's worth, so the free list spans chunks.
    constexpr int kCount = 600;
    std::vector<IEntryPtr> entries;
    std::set<const void*> addresses;
    for (int i = 0; i < kCount; ++i) {
        entries.push_back(PooledEntry(i));
        addresses.insert(entries.back().get());
    }
    ASSERT_EQ(addresses.size(), std::size_t(kCount));
    EXPECT_EQ(entries[599]->GetName(), "Result 599");
    EXPECT_EQ(entries[17]->GetCraigsID(), 17);
    // An entry hands out shared pointers to itself as a made-shared one does.
    EXPECT_EQ(std::dynamic_pointer_cast<TEntry>(entries[3])->shared_from_this(), entries[3]);

#if defined(__SANITIZE_ADDRESS__)
    entries.clear();
    GTEST_SKIP() << "AddressSanitizer builds take entries from the plain allocator.";
#else
    const std::size_t freeBefore = TEntryBlockPool::AllFreeBytes();
    entries.clear();
    EXPECT_GE(TEntryBlockPool::AllFreeBytes(), freeBefore + kCount * sizeof(TEntry));
    int reused = 0;
    for (int i = 0; i < kCount; ++i) {
        entries.push_back(PooledEntry(kCount + i));
        reused += addresses.count(entries.back().get()) != 0 ? 1 : 0;
    }
    EXPECT_EQ(reused, kCount);
    EXPECT_EQ(entries[0]->GetName(), QStringLiteral("Result %1").arg(kCount));
#endif
}
