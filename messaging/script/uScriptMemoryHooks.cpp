#include "uScriptMemoryHooks.h"

#include "uScriptMemory.h"

#include <cerrno>
#include <cstddef>
#include <malloc.h>

// The account of the thread. Initial-exec: the hooks run inside every allocation, where resolving
// a thread-local through the dynamic loader could itself allocate.
namespace {
thread_local TScriptMemoryAccount* tCharged __attribute__((tls_model("initial-exec"))) = nullptr;
} // namespace

TScriptMemoryAccount* ScriptChargedAccount() noexcept {
    return tCharged;
}

#ifdef QV_SCRIPT_SANITIZER_HEAP

// The sanitizers' allocator interface (sanitizer/allocator_interface.h, which GCC does not ship).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*aMallocHook)(const volatile void*, std::size_t),
                                              void (*aFreeHook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* aPointer);
}

namespace {

void OnMalloc(const volatile void* aPointer, std::size_t aSize) {
    if (TScriptMemoryAccount* const account = tCharged; account != nullptr && aPointer != nullptr) {
        account->Charge(qint64(aSize));
    }
}

// Called before the block is let go, while its size can still be asked.
void OnFree(const volatile void* aPointer) {
    if (TScriptMemoryAccount* const account = tCharged; account != nullptr && aPointer != nullptr) {
        account->Charge(-qint64(__sanitizer_get_allocated_size(aPointer)));
    }
}

} // namespace

void SetScriptChargedAccount(TScriptMemoryAccount* aAccount) noexcept {
    // Installed before the first thread is charged; allocations before count for nobody anyway.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
    tCharged = aAccount;
}

void ScriptReleaseFreeHeap() noexcept {}

#else

// The C library's allocator under its own names (glibc exports them for allocators built on it).
extern "C" {
void* __libc_malloc(std::size_t aSize) noexcept;
void __libc_free(void* aPointer) noexcept;
void* __libc_calloc(std::size_t aCount, std::size_t aSize) noexcept;
void* __libc_realloc(void* aPointer, std::size_t aSize) noexcept;
void* __libc_memalign(std::size_t aAlignment, std::size_t aSize) noexcept;
void* __libc_valloc(std::size_t aSize) noexcept;
void* __libc_pvalloc(std::size_t aSize) noexcept;
}

namespace {

// What a block takes of the heap: what it may hold and the word of its header before it, so many
// small blocks are counted at their full cost.
qint64 BlockBytes(void* aPointer) noexcept {
    return qint64(malloc_usable_size(aPointer) + sizeof(std::size_t));
}

void* Charged(void* aPointer) noexcept {
    if (TScriptMemoryAccount* const account = tCharged; account != nullptr && aPointer != nullptr) {
        account->Charge(BlockBytes(aPointer));
    }
    return aPointer;
}

bool IsPowerOfTwo(std::size_t aValue) {
    return aValue != 0 && (aValue & (aValue - 1)) == 0;
}

} // namespace

void SetScriptChargedAccount(TScriptMemoryAccount* aAccount) noexcept {
    tCharged = aAccount;
}

void ScriptReleaseFreeHeap() noexcept {
    malloc_trim(0);
}

// The malloc family of the whole process: these definitions in the executable take the place of the
// C library's, for every library it loads too. None of them may allocate, lock or throw.
extern "C" {

void* malloc(std::size_t aSize) noexcept {
    return Charged(__libc_malloc(aSize));
}

void free(void* aPointer) noexcept {
    if (TScriptMemoryAccount* const account = tCharged; account != nullptr && aPointer != nullptr) {
        account->Charge(-BlockBytes(aPointer));
    }
    __libc_free(aPointer);
}

void* calloc(std::size_t aCount, std::size_t aSize) noexcept {
    return Charged(__libc_calloc(aCount, aSize));
}

void* realloc(void* aPointer, std::size_t aSize) noexcept {
    TScriptMemoryAccount* const account = tCharged;
    if (account == nullptr) {
        return __libc_realloc(aPointer, aSize);
    }
    const qint64 before = aPointer != nullptr ? BlockBytes(aPointer) : 0;
    void* const moved = __libc_realloc(aPointer, aSize);
    if (moved != nullptr) {
        account->Charge(BlockBytes(moved) - before);
    } else if (aSize == 0) {
        // A size of 0 frees the block; any other null leaves it as it was.
        account->Charge(-before);
    }
    return moved;
}

void* memalign(std::size_t aAlignment, std::size_t aSize) noexcept {
    return Charged(__libc_memalign(aAlignment, aSize));
}

int posix_memalign(void** aResult, std::size_t aAlignment, std::size_t aSize) noexcept {
    if (aAlignment % sizeof(void*) != 0 || !IsPowerOfTwo(aAlignment / sizeof(void*))) {
        return EINVAL;
    }
    // The result is the error number: errno stays as it was.
    const int saved = errno;
    void* const pointer = Charged(__libc_memalign(aAlignment, aSize));
    errno = saved;
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *aResult = pointer;
    return 0;
}

void* aligned_alloc(std::size_t aAlignment, std::size_t aSize) noexcept {
    if (!IsPowerOfTwo(aAlignment)) {
        errno = EINVAL;
        return nullptr;
    }
    return Charged(__libc_memalign(aAlignment, aSize));
}

void* valloc(std::size_t aSize) noexcept {
    return Charged(__libc_valloc(aSize));
}

void* pvalloc(std::size_t aSize) noexcept {
    return Charged(__libc_pvalloc(aSize));
}

} // extern "C"

#endif
