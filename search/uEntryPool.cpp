#include "uEntryPool.h"
#include "uPrefetch.h"

#include <mutex>
#include <vector>

namespace {
// Blocks per chunk: a chunk stays under the size the C allocator maps on its own, so the pool's
// memory counts with the rest of the heap.
constexpr std::size_t kBlocksPerChunk = 256;

std::mutex& PoolsLock() {
    static std::mutex lock;
    return lock;
}
// Made once and never destroyed: entries freed while the program ends still find their pool.
std::vector<TEntryBlockPool*>& Pools() {
    static auto* pools = new std::vector<TEntryBlockPool*>();
    return *pools;
}
} // namespace

struct TEntryBlockPool::TState {
    explicit TState(std::size_t aSize)
        : Size(aSize) {}
    const std::size_t Size;
    mutable std::mutex Lock;
    void* FreeList = nullptr; // each free block holds the address of the next
    std::size_t FreeCount = 0;
    std::byte* Fresh = nullptr; // the part of the newest chunk never handed out
    std::byte* FreshEnd = nullptr;
    std::vector<std::unique_ptr<std::byte[]>> Chunks;
};

TEntryBlockPool::TEntryBlockPool(std::size_t aSize)
    : fState(std::make_unique<TState>(aSize)) {}

TEntryBlockPool& TEntryBlockPool::OfSize(std::size_t aSize) {
    const std::lock_guard lock(PoolsLock());
    for (TEntryBlockPool* pool : Pools()) {
        if (pool->fState->Size == aSize) {
            return *pool;
        }
    }
    Pools().push_back(new TEntryBlockPool(aSize));
    return *Pools().back();
}

namespace {
// Starts loading the block the next result will be made in. A block freed long ago (or never
// touched) is out of the cache, and the whole of it is written soon: loaded now, its lines come
// while the caller fills this block rather than one miss after another then.
void PrefetchBlock(const void* aBlock, std::size_t aSize) {
    if (!aBlock) {
        return;
    }
    constexpr std::size_t kLine = 64;
    const auto* bytes = static_cast<const std::byte*>(aBlock);
    for (std::size_t offset = 0; offset < aSize; offset += kLine) {
        PrefetchToWrite(bytes + offset);
    }
}
} // namespace

void* TEntryBlockPool::Allocate() {
    TState& state = *fState;
    const std::lock_guard lock(state.Lock);
    if (state.FreeList) {
        void* block = state.FreeList;
        state.FreeList = *static_cast<void**>(block);
        --state.FreeCount;
        PrefetchBlock(state.FreeList, state.Size);
        return block;
    }
    if (state.Fresh == state.FreshEnd) {
        state.Chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(state.Size * kBlocksPerChunk));
        state.Fresh = state.Chunks.back().get();
        state.FreshEnd = state.Fresh + state.Size * kBlocksPerChunk;
    }
    void* block = state.Fresh;
    state.Fresh += state.Size;
    PrefetchBlock(state.Fresh != state.FreshEnd ? state.Fresh : nullptr, state.Size);
    return block;
}

void TEntryBlockPool::Free(void* aBlock) {
    if (!aBlock) {
        return;
    }
    TState& state = *fState;
    const std::lock_guard lock(state.Lock);
    *static_cast<void**>(aBlock) = state.FreeList;
    state.FreeList = aBlock;
    ++state.FreeCount;
}

std::size_t TEntryBlockPool::FreeBytes() const {
    const TState& state = *fState;
    const std::lock_guard lock(state.Lock);
    return state.FreeCount * state.Size + static_cast<std::size_t>(state.FreshEnd - state.Fresh);
}

std::size_t TEntryBlockPool::AllFreeBytes() {
    const std::lock_guard lock(PoolsLock());
    std::size_t bytes = 0;
    for (const TEntryBlockPool* pool : Pools()) {
        bytes += pool->FreeBytes();
    }
    return bytes;
}
