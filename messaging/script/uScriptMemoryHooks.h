// Where the heap's allocations are counted for the script memory budget (uScriptMemory.h): every
// block a charged thread takes from the heap or gives back changes its account by the block's size.
// In normal builds the malloc family is replaced by thin wrappers over the C library's own
// allocator; in sanitizer builds, whose allocator stands in place of the C library's, the
// sanitizer's allocation hooks do the same. A thread that is not charged pays one thread-local load.
#pragma once

// AddressSanitizer and ThreadSanitizer replace the heap: their hooks count it, and what the process
// holds is what their allocator says.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SCRIPT_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SCRIPT_SANITIZER_HEAP 1
#endif

class TScriptMemoryAccount;

// The account the calling thread's allocations and frees are charged to; null: none.
TScriptMemoryAccount* ScriptChargedAccount() noexcept;
void SetScriptChargedAccount(TScriptMemoryAccount* aAccount) noexcept;
// Hands the heap's free memory back to the system, so what a run freed no longer stays resident.
void ScriptReleaseFreeHeap() noexcept;
