/*
 * Keeps a chain of TAdReadFailures per thread. Each constructor makes itself the innermost, and
 * each destructor restores the one outside it, so scopes must end in reverse order of creation.
 * NoteAdReadFailed walks outward from there.
 */
#include "uAdReadFailures.h"

namespace {
// The innermost scope of this thread.
thread_local TAdReadFailures* tInnermost = nullptr;
} // namespace

TAdReadFailures::TAdReadFailures()
    : fOuter(tInnermost) {
    tInnermost = this;
}

TAdReadFailures::~TAdReadFailures() {
    tInnermost = fOuter;
}

void NoteAdReadFailed(const QString& aReason) {
    for (TAdReadFailures* scope = tInnermost; scope != nullptr; scope = scope->fOuter) {
        ++scope->fCount;
        if (!aReason.isEmpty()) {
            scope->fLastReason = aReason;
        }
    }
}
