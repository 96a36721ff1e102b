// The registry of named global locks that user scripts enter and leave: one lock per name
// (case-sensitive), kept until the manager goes, so both sides of a script's enter and leave
// get the same lock.
#pragma once

#include "uVCriticalSection.h"

#include <map>
#include <memory>

class TCriticalSectionsManager : public TThreadSafeObject {
public:
    TCriticalSectionsManager();

    // The lock registered under exactly aName, made and registered on first request.
    TVCriticalSection& GetCriticalSectionInstance(const QString& aName);

private:
    std::map<QString, std::unique_ptr<TVCriticalSection>> fSectins;
};
