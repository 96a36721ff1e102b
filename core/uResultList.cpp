/*
 * Keeps result entries in the order they were added, each at most once: fSlots holds the entries,
 * with empty slots left where entries were removed, and fPositions maps each entry's address to
 * its slot index. Remove empties a slot without shifting the others. Compact closes the gaps once
 * the list is large and mostly empty.
 */
#include "uResultList.h"

void TResultList::Add(const IEntryPtr& aEntry) {
    // A null entry is ignored. An entry that is already present keeps its first position.
    if (!aEntry || fPositions.contains(aEntry.get())) {
        return;
    }
    fPositions.insert(aEntry.get(), static_cast<qsizetype>(fSlots.size()));
    fSlots.push_back(aEntry);
}

bool TResultList::Remove(const IEntryPtr& aEntry) {
    const auto found = fPositions.constFind(aEntry.get());
    if (found == fPositions.constEnd()) {
        return false;
    }
    fSlots[static_cast<std::size_t>(found.value())].reset();
    fPositions.erase(found);
    // The list is compacted only beyond 64 slots and when fewer than half are in use. For example,
    // 100 slots with 49 entries left gives 100 > 98, so the list shrinks to 49 slots.
    if (fSlots.size() > 64 && fSlots.size() > 2 * static_cast<std::size_t>(fPositions.size())) {
        Compact();
    }
    return true;
}

void TResultList::Clear() {
    fSlots.clear();
    fPositions.clear();
}

std::vector<IEntryPtr> TResultList::ToVector() const {
    std::vector<IEntryPtr> result;
    result.reserve(static_cast<std::size_t>(fPositions.size()));
    ForEach([&result](const IEntryPtr& aEntry) { result.push_back(aEntry); });
    return result;
}

void TResultList::Compact() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < fSlots.size(); ++i) {
        if (fSlots[i]) {
            // The index is updated before the move, while fSlots[i] still holds the entry whose
            // address is the key.
            fPositions[fSlots[i].get()] = static_cast<qsizetype>(kept);
            fSlots[kept++] = std::move(fSlots[i]);
        }
    }
    fSlots.resize(kept);
}
