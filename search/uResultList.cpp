#include "uResultList.h"

bool TResultList::Holds(const IEntry& aEntry) const {
    // A slot number left from another list or from before a Clear points elsewhere.
    const qsizetype slot = aEntry.ResultListSlot();
    return slot >= 0 && static_cast<std::size_t>(slot) < fSlots.size() &&
           fSlots[static_cast<std::size_t>(slot)].get() == &aEntry;
}

void TResultList::Add(const IEntryPtr& aEntry) {
    if (!aEntry || Holds(*aEntry)) {
        return;
    }
    aEntry->SetResultListSlot(static_cast<qsizetype>(fSlots.size()));
    fSlots.push_back(aEntry);
    ++fCount;
}

bool TResultList::Remove(const IEntry& aEntry) {
    if (!Holds(aEntry)) {
        return false;
    }
    const auto slot = static_cast<std::size_t>(aEntry.ResultListSlot());
    // The list holds the entry, so it may set the slot (its only writer) through its owning pointer.
    fSlots[slot]->SetResultListSlot(-1);
    fSlots[slot].reset();
    --fCount;
    if (fSlots.size() > 64 && fSlots.size() > 2 * fCount) {
        Compact();
    }
    return true;
}

void TResultList::Clear() {
    fSlots.clear();
    fCount = 0;
}

std::vector<IEntryPtr> TResultList::ToVector() const {
    std::vector<IEntryPtr> result;
    result.reserve(fCount);
    ForEach([&result](const IEntryPtr& aEntry) { result.push_back(aEntry); });
    return result;
}

void TResultList::Compact() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < fSlots.size(); ++i) {
        if (fSlots[i]) {
            fSlots[i]->SetResultListSlot(static_cast<qsizetype>(kept));
            fSlots[kept++] = std::move(fSlots[i]);
        }
    }
    fSlots.resize(kept);
}
