// Whether the service's latest version is newer than this one. Versions compare as numbers
// ("12.7" is above "12.61") whatever the user's locale.
#pragma once

#include <QString>

enum class TVersionCheck { NothingKnown, LatestInUse, NewerAvailable };

// aLatest as the service gives it (blanks around it are ignored); raises for a value that is no
// number.
TVersionCheck CheckVersion(const QString& aLatest, const QString& aCurrent);
