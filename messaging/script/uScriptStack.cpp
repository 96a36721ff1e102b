#include "uScriptStack.h"

#include <algorithm>
#include <pthread.h>

namespace {

// The lowest address of the calling thread's stack above its guard area; 0 when it cannot be read.
std::uintptr_t ReadStackLow() noexcept {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
        return 0;
    }
    void* address = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0 && size > 0;
    if (pthread_attr_getguardsize(&attributes, &guard) != 0) {
        guard = 0;
    }
    pthread_attr_destroy(&attributes);
    return known ? reinterpret_cast<std::uintptr_t>(address) + guard : 0;
}

// Read once per thread: for the main thread it means reading the process's memory map.
std::uintptr_t ThreadStackLow() noexcept {
    thread_local const std::uintptr_t low = ReadStackLow();
    return low;
}

} // namespace

void TScriptStackLimit::Restart() noexcept {
    const std::uintptr_t start = Position();
    const std::uintptr_t low = ThreadStackLow();
    const std::size_t room = low != 0 && start > low ? std::size_t(start - low) : kAssumedStack;
    const std::size_t reserve = std::max(kMinReserve, room / 4);
    const std::size_t budget = room > reserve ? std::min(kMaxBudget, room - reserve) : 0;
    fLimit = start > budget ? start - budget : 0;
}
