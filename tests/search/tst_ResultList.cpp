// The search's result list: order kept through deletes and the closing up of empty slots, each
// entry held once, and entries that carry a slot number from elsewhere.
#include "uEntry.h"
#include "uResultList.h"

#include <gtest/gtest.h>

namespace {

std::vector<IEntryPtr> MakeEntries(int aCount) {
    std::vector<IEntryPtr> entries;
    for (int i = 0; i < aCount; ++i) {
        TParsedEntry data;
        data.Name = QString::number(i);
        entries.push_back(std::make_shared<TEntry>(std::weak_ptr<TSearch>(), data));
    }
    return entries;
}

QStringList Names(const TResultList& aList) {
    QStringList names;
    aList.ForEach([&names](const IEntryPtr& aEntry) { names.append(aEntry->GetName()); });
    return names;
}

} // namespace

TEST(ResultList, DeletesKeepTheOrderThroughClosingUp) {
    const std::vector<IEntryPtr> entries = MakeEntries(300);
    TResultList list;
    for (const IEntryPtr& entry : entries) {
        list.Add(entry);
        list.Add(entry); // held once
    }
    ASSERT_EQ(list.Size(), 300);

    // Every entry but each fifth goes, which closes the slots up several times on the way.
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        if (i % 5 == 0) {
            expected.append(QString::number(i));
        } else {
            EXPECT_TRUE(list.Remove(entries[std::size_t(i)]));
            EXPECT_FALSE(list.Remove(entries[std::size_t(i)]));
        }
    }
    EXPECT_EQ(list.Size(), 60);
    EXPECT_EQ(Names(list), expected);

    // The ones left are still found where the closing up moved them.
    for (int i = 0; i < 300; i += 10) {
        EXPECT_TRUE(list.Remove(entries[std::size_t(i)]));
        expected.removeOne(QString::number(i));
    }
    EXPECT_EQ(Names(list), expected);
    EXPECT_EQ(list.ToVector().size(), std::size_t(30));
}

TEST(ResultList, ASlotNumberFromElsewhereIsNotTakenForHeld) {
    const std::vector<IEntryPtr> entries = MakeEntries(3);
    TResultList first;
    TResultList second;
    first.Add(entries[0]);
    first.Add(entries[1]);
    second.Add(entries[2]);
    // Not in the first list, though its slot number points at an entry there.
    EXPECT_FALSE(first.Remove(entries[2]));
    EXPECT_EQ(first.Size(), 2);

    // After a clear the old slot numbers mean nothing: the entries can be added again.
    first.Clear();
    EXPECT_TRUE(first.Empty());
    EXPECT_FALSE(first.Remove(entries[0]));
    first.Add(entries[1]);
    first.Add(entries[0]);
    EXPECT_EQ(Names(first), QStringList({QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_FALSE(first.Remove(nullptr));
}
