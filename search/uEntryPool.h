// Where the search keeps the results it makes: blocks of one size, handed out from a free list and
// taken back to it, carved from chunks of a few hundred blocks. Freed blocks stay with the pool for
// the next results rather than going back to the system, so a search that grows again after
// results were dropped (another search closed, old results cleared) touches no new memory: on
// this program's machines a first touch of a page cost more than adding a result.
//
// Builds with AddressSanitizer use the plain allocator, so that a block used after it was freed is
// still caught.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

class TEntryBlockPool {
public:
    // The pool of blocks of aSize bytes (a multiple of the largest alignment); made on first use and
    // kept to the end of the program, as results may outlive everything else.
    static TEntryBlockPool& OfSize(std::size_t aSize);

    void* Allocate();
    void Free(void* aBlock);
    // Bytes of blocks the pool holds free, ready for reuse.
    std::size_t FreeBytes() const;

    // The bytes the pools hold free, summed.
    static std::size_t AllFreeBytes();

private:
    explicit TEntryBlockPool(std::size_t aSize);
    struct TState;
    std::unique_ptr<TState> fState;
};

// An allocator for std::allocate_shared that takes single objects (the entry with its counts)
// from the pool of their size.
template <typename T> class TEntryPoolAllocator {
public:
    using value_type = T;
    TEntryPoolAllocator() = default;
    template <typename U> TEntryPoolAllocator(const TEntryPoolAllocator<U>&) {}

    T* allocate(std::size_t aCount) {
#if defined(__SANITIZE_ADDRESS__)
        return static_cast<T*>(::operator new(aCount * sizeof(T)));
#else
        if (aCount != 1 || alignof(T) > alignof(std::max_align_t)) {
            return static_cast<T*>(::operator new(aCount * sizeof(T)));
        }
        static TEntryBlockPool& pool = TEntryBlockPool::OfSize(BlockSize());
        return static_cast<T*>(pool.Allocate());
#endif
    }
    void deallocate(T* aPointer, std::size_t aCount) {
#if defined(__SANITIZE_ADDRESS__)
        ::operator delete(aPointer);
#else
        if (aCount != 1 || alignof(T) > alignof(std::max_align_t)) {
            ::operator delete(aPointer);
            return;
        }
        static TEntryBlockPool& pool = TEntryBlockPool::OfSize(BlockSize());
        pool.Free(aPointer);
#endif
    }

    template <typename U> bool operator==(const TEntryPoolAllocator<U>&) const {
        return true;
    }

private:
    static constexpr std::size_t BlockSize() {
        constexpr std::size_t align = alignof(std::max_align_t);
        return (sizeof(T) + align - 1) / align * align;
    }
};
