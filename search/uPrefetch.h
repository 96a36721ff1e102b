// Hints that a cache line is wanted soon, so that its load overlaps the work in between. A prefetch
// never faults, whatever the address.
//
// GCC 12 drops a __builtin_prefetch whose address is made under a condition, and all but the first
// of a loop's; the signal fence after each, which emits no code, keeps every one.
#pragma once

#include <atomic>

inline void PrefetchToRead(const void* aAddress) {
    __builtin_prefetch(aAddress, 0);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

inline void PrefetchToWrite(const void* aAddress) {
    __builtin_prefetch(aAddress, 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
}
