// The registry of named global locks that user scripts enter and leave: one lock per name
// (case-sensitive), so both sides of a script's enter and leave get the same lock. A name asked for
// with GetCriticalSectionInstance is kept until the manager goes; one that scripts use through
// Acquire/ReleaseCriticalSectionInstance is let go once none of them holds or waits for it, so
// scripts that use many names leave nothing behind.
#pragma once

#include "uVCriticalSection.h"

#include <map>
#include <memory>

class TCriticalSectionsManager : public TThreadSafeObject {
public:
    TCriticalSectionsManager();

    // The lock registered under exactly aName, made and registered on first request; kept.
    TVCriticalSection& GetCriticalSectionInstance(const QString& aName);
    // The same lock, for one user that will enter it or wait for it: the name stays registered
    // until that user calls ReleaseCriticalSectionInstance, after it left the lock or gave up
    // waiting. One call of each per use.
    TVCriticalSection& AcquireCriticalSectionInstance(const QString& aName);
    void ReleaseCriticalSectionInstance(const QString& aName);
    // The names registered now.
    int Count() const;

private:
    struct TSection {
        std::unique_ptr<TVCriticalSection> Lock;
        int Users = 0;
        bool Kept = false;
    };

    std::map<QString, TSection> fSectins;

    TSection& Find_(const QString& aName);
};
