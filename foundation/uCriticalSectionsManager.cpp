#include "uCriticalSectionsManager.h"

TCriticalSectionsManager::TCriticalSectionsManager()
    : TThreadSafeObject(QStringLiteral("TCriticalSectionsManager")) {}

TCriticalSectionsManager::TSection& TCriticalSectionsManager::Find_(const QString& aName) {
    TSection& section = fSectins[aName];
    if (!section.Lock) {
        section.Lock = std::make_unique<TVCriticalSection>(aName);
    }
    return section;
}

TVCriticalSection& TCriticalSectionsManager::GetCriticalSectionInstance(const QString& aName) {
    const TVLock lock(CriticalSection());
    TSection& section = Find_(aName);
    section.Kept = true;
    return *section.Lock;
}

TVCriticalSection& TCriticalSectionsManager::AcquireCriticalSectionInstance(const QString& aName) {
    const TVLock lock(CriticalSection());
    TSection& section = Find_(aName);
    ++section.Users;
    return *section.Lock;
}

void TCriticalSectionsManager::ReleaseCriticalSectionInstance(const QString& aName) {
    const TVLock lock(CriticalSection());
    const auto found = fSectins.find(aName);
    if (found == fSectins.end() || found->second.Users <= 0) {
        return;
    }
    TSection& section = found->second;
    // Every user holds a use while it holds the lock or waits for it: with none left and the lock
    // not kept for others, no one can be inside it.
    if (--section.Users == 0 && !section.Kept && !section.Lock->Entered()) {
        fSectins.erase(found);
    }
}

int TCriticalSectionsManager::Count() const {
    const TVLock lock(CriticalSection());
    return int(fSectins.size());
}
