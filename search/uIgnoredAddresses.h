// How an address is matched against a search's ignored addresses: as the user reads that list,
// trimmed and with case ignored. The reply and the list's import both go by it.
#pragma once

#include <QString>

class TVHashedStringList;

// The form two addresses share when they match.
QString IgnoredAddressKey(const QString& aAddress);
// aAddress is on aList.
bool IsIgnoredAddress(const TVHashedStringList& aList, const QString& aAddress);
