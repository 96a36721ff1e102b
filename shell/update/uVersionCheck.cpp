/*
 * Classifies the service's latest version string against the running version as unknown, current
 * or newer.
 */
#include "uVersionCheck.h"

#include "uExceptions.h"

TVersionCheck CheckVersion(const QString& aLatest, const QString& aCurrent) {
    const QString latest = aLatest.trimmed();
    if (latest.isEmpty()) {
        return TVersionCheck::NothingKnown;
    }
    // An exact text match counts as current without parsing. A current version that is not a
    // number reads as 0, so any numeric latest version counts as newer.
    if (latest == aCurrent) {
        return TVersionCheck::LatestInUse;
    }
    bool ok = false;
    const double latestNumber = latest.toDouble(&ok); // always "." as the decimal point
    if (!ok) {
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(latest));
    }
    return aCurrent.toDouble() >= latestNumber ? TVersionCheck::LatestInUse : TVersionCheck::NewerAvailable;
}
