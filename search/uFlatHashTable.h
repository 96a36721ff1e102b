// The search's per-result indexes: an open-addressing table of 64-bit hashes, each with a small
// value, in one flat array. A look-up reads one slot (two or three neighbours at most) instead of
// walking spans and nodes, so a search of a million results costs about one cache miss per test;
// the caller checks a hash match against its own data where two keys may share a hash.
//
// Linear probing, at most half full; a removal shifts the following slots back, so there are no
// tombstones and a table that sees many deletes does not slow down.
#pragma once

#include "uPrefetch.h"

#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <utility>

struct TNoValue {};

template <typename TValue> class TFlatHashTable {
public:
    // The value of a slot whose hash is aHash and for which aMatches(value) holds; nullptr when none.
    template <typename TMatches> const TValue* Find(quint64 aHash, const TMatches& aMatches) const {
        if (fCapacity == 0) {
            return nullptr;
        }
        const quint64 hash = Stored(aHash);
        for (std::size_t i = Home(hash);; i = Next(i)) {
            const TSlot& slot = fSlots[i];
            if (slot.Hash == 0) {
                return nullptr;
            }
            if (slot.Hash == hash && aMatches(slot.Value)) {
                return &slot.Value;
            }
        }
    }
    bool Contains(quint64 aHash) const {
        return Find(aHash, [](const TValue&) { return true; }) != nullptr;
    }

    // Starts loading the slot where the probe for aHash begins, to be looked up or changed soon: in
    // a large table that slot is a cache miss, which then overlaps the caller's work in between.
    void Prefetch(quint64 aHash) const {
        if (fCapacity != 0) {
            PrefetchToWrite(&fSlots[Home(Stored(aHash))]);
        }
    }

    // Adds aValue under aHash, or replaces the value of the slot for which aMatches holds.
    template <typename TMatches> void Insert(quint64 aHash, const TValue& aValue, const TMatches& aMatches) {
        if (2 * (fCount + 1) > fCapacity) {
            Rehash(fCapacity == 0 ? kMinCapacity : 2 * fCapacity);
        }
        const quint64 hash = Stored(aHash);
        std::size_t i = Home(hash);
        for (; fSlots[i].Hash != 0; i = Next(i)) {
            if (fSlots[i].Hash == hash && aMatches(fSlots[i].Value)) {
                fSlots[i].Value = aValue;
                return;
            }
        }
        fSlots[i] = {hash, aValue};
        ++fCount;
    }
    // A set's insert: nothing happens when aHash is there already.
    void Insert(quint64 aHash) {
        Insert(aHash, TValue{}, [](const TValue&) { return true; });
    }

    // Removes the slot of aHash for which aMatches holds; false when there is none.
    template <typename TMatches> bool Remove(quint64 aHash, const TMatches& aMatches) {
        if (fCapacity == 0) {
            return false;
        }
        const quint64 hash = Stored(aHash);
        std::size_t hole = Home(hash);
        for (;; hole = Next(hole)) {
            if (fSlots[hole].Hash == 0) {
                return false;
            }
            if (fSlots[hole].Hash == hash && aMatches(fSlots[hole].Value)) {
                break;
            }
        }
        // Every later slot of the run that may move back into the hole does, so that no look-up
        // meets an empty slot before its key.
        for (std::size_t i = Next(hole); fSlots[i].Hash != 0; i = Next(i)) {
            const std::size_t home = Home(fSlots[i].Hash);
            const bool between = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
            if (!between) {
                fSlots[hole] = fSlots[i];
                hole = i;
            }
        }
        fSlots[hole] = TSlot{};
        --fCount;
        return true;
    }
    bool Remove(quint64 aHash) {
        return Remove(aHash, [](const TValue&) { return true; });
    }

    // Empties the table and gives its memory back.
    void Clear() {
        fSlots.reset();
        fCapacity = 0;
        fCount = 0;
    }
    // Room for aCount entries without growing.
    void Reserve(std::size_t aCount) {
        std::size_t capacity = fCapacity == 0 ? kMinCapacity : fCapacity;
        while (2 * aCount > capacity) {
            capacity *= 2;
        }
        if (capacity != fCapacity) {
            Rehash(capacity);
        }
    }
    std::size_t Size() const { return fCount; }

private:
    struct TSlot {
        quint64 Hash = 0; // 0: empty
        [[no_unique_address]] TValue Value{};
    };
    static constexpr std::size_t kMinCapacity = 16;

    // 0 marks an empty slot, so a hash of 0 is kept as 1 (it then shares its slots with 1).
    static quint64 Stored(quint64 aHash) { return aHash == 0 ? 1 : aHash; }
    std::size_t Home(quint64 aStored) const {
        // The upper bits: the low ones of some hashes vary little.
        return static_cast<std::size_t>((aStored * 0x9e3779b97f4a7c15ULL) >> fShift);
    }
    std::size_t Next(std::size_t aIndex) const { return (aIndex + 1) & (fCapacity - 1); }

    void Rehash(std::size_t aCapacity) {
        std::unique_ptr<TSlot[]> old = std::move(fSlots);
        const std::size_t oldCapacity = fCapacity;
        fSlots = std::make_unique<TSlot[]>(aCapacity);
        fCapacity = aCapacity;
        fShift = 64;
        for (std::size_t c = aCapacity; c > 1; c /= 2) {
            --fShift;
        }
        for (std::size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].Hash != 0) {
                std::size_t j = Home(old[i].Hash);
                while (fSlots[j].Hash != 0) {
                    j = Next(j);
                }
                fSlots[j] = old[i];
            }
        }
    }

    std::unique_ptr<TSlot[]> fSlots;
    std::size_t fCapacity = 0; // a power of two, or 0
    std::size_t fCount = 0;
    int fShift = 64;
};
