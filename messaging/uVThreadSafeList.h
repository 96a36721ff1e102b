// A list guarded by its own lock: adding, deleting and copying each take the lock, and readers
// work on a copy, so a list edited on one thread can be walked on another.
#pragma once

#include "uVCriticalSection.h"

#include <algorithm>
#include <vector>

template <class T> class TVThreadSafeList : public TThreadSafeObject {
public:
    // aClassName names the lock (aClassName + " CriticalSection").
    explicit TVThreadSafeList(const QString& aClassName)
        : TThreadSafeObject(aClassName) {}

    void Add(const T& aItem) {
        const TVLock lock(CriticalSection());
        fList.push_back(aItem);
    }
    // Removes the first item equal to aItem; nothing when it is not in the list.
    void Delete(const T& aItem) {
        const TVLock lock(CriticalSection());
        const auto found = std::find(fList.begin(), fList.end(), aItem);
        if (found != fList.end()) {
            fList.erase(found);
        }
    }
    // A new list holding the same items, in list order.
    std::vector<T> GetCopy() const {
        const TVLock lock(CriticalSection());
        return fList;
    }
    int Count() const {
        const TVLock lock(CriticalSection());
        return static_cast<int>(fList.size());
    }
    void Clear() {
        const TVLock lock(CriticalSection());
        fList.clear();
    }

protected:
    // For subclasses, under CriticalSection().
    std::vector<T>& List() { return fList; }

private:
    std::vector<T> fList;
};
