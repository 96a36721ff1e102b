// The results a search holds, in the order they came: appended at the end, any one removed in
// constant time (a search of 100,000 results deletes as fast as one of 1,000), walked in order.
// Each entry keeps its own slot number (an entry is in one search's list at most), so neither an
// add nor a delete looks anything up.
#pragma once

#include "uEntry.h"
#include "uPrefetch.h"

#include <vector>

class TResultList {
public:
    // An entry is held at most once; adding one that is already there does nothing.
    void Add(const IEntryPtr& aEntry);
    // False when the entry is not held.
    bool Remove(const IEntry& aEntry);
    bool Remove(const IEntryPtr& aEntry) { return aEntry && Remove(*aEntry); }
    // The owning pointer of aEntry when it is held, else nullptr.
    IEntryPtr Find(const IEntry& aEntry) const {
        return Holds(aEntry) ? fSlots[static_cast<std::size_t>(aEntry.ResultListSlot())] : nullptr;
    }
    // Starts loading aEntry's slot, to be removed soon (see TFlatHashTable::Prefetch).
    void Prefetch(const IEntry& aEntry) const {
        const qsizetype slot = aEntry.ResultListSlot();
        if (slot >= 0 && static_cast<std::size_t>(slot) < fSlots.size()) {
            PrefetchToWrite(&fSlots[static_cast<std::size_t>(slot)]);
        }
    }
    void Clear();
    int Size() const { return static_cast<int>(fCount); }
    bool Empty() const { return fCount == 0; }
    // The results, oldest first.
    std::vector<IEntryPtr> ToVector() const;

    template <typename TFunction> void ForEach(TFunction&& aFunction) const {
        for (const IEntryPtr& entry : fSlots) {
            if (entry) {
                aFunction(entry);
            }
        }
    }
    // The same, and before each entry's turn aAhead(entry, n) for the entries n = 1 to aDistance
    // places further on, so that a walk slowed by memory can ask for what it reads ahead of time.
    template <typename TAhead, typename TFunction>
    void ForEach(std::size_t aDistance, TAhead&& aAhead, TFunction&& aFunction) const {
        const std::size_t size = fSlots.size();
        for (std::size_t i = 0; i < size; ++i) {
            for (std::size_t n = 1; n <= aDistance && i + n < size; ++n) {
                if (const IEntryPtr& entry = fSlots[i + n]) {
                    aAhead(*entry, n);
                }
            }
            if (const IEntryPtr& entry = fSlots[i]) {
                aFunction(entry);
            }
        }
    }

private:
    // A removed entry leaves an empty slot; the slots are closed up once they outnumber the results.
    void Compact();
    bool Holds(const IEntry& aEntry) const;

    std::vector<IEntryPtr> fSlots;
    std::size_t fCount = 0;
};
