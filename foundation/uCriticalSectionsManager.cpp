#include "uCriticalSectionsManager.h"

TCriticalSectionsManager::TCriticalSectionsManager()
    : TThreadSafeObject(QStringLiteral("TCriticalSectionsManager")) {}

TVCriticalSection& TCriticalSectionsManager::GetCriticalSectionInstance(const QString& aName) {
    const TVLock lock(CriticalSection());
    auto& section = fSectins[aName];
    if (!section) {
        section = std::make_unique<TVCriticalSection>(aName);
    }
    return *section;
}
