#include "uIgnoredAddresses.h"

#include "uHashedStringList.h"

#include <algorithm>

QString IgnoredAddressKey(const QString& aAddress) {
    return aAddress.trimmed().toCaseFolded();
}

bool IsIgnoredAddress(const TVHashedStringList& aList, const QString& aAddress) {
    // The exact look-up first: it is the common case and the list may be long.
    if (aList.Contains(aAddress)) {
        return true;
    }
    const QString wanted = IgnoredAddressKey(aAddress);
    const QStringList listed = aList.CreateStringsCopy();
    return std::any_of(listed.begin(), listed.end(),
                       [&wanted](const QString& aListed) { return IgnoredAddressKey(aListed) == wanted; });
}
