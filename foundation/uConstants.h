// Program-wide constants: the searched sites and their display names, the object-store file names,
// the default result colours and the hints of the main window's controls.
#pragma once

#include "uSiteSearchEnum.h"

#include <QString>
#include <QStringList>

// The fifteen searched sites are declared once, beside the site hosts and HTTP clients.
inline constexpr int cSiteSearchCount = kSiteCount;

// The names the views, exports and notices show, indexed by TSiteSearchEnum.
const QStringList& SiteSearchNames();
QString SiteSearchName(TSiteSearchEnum aSite);

// The object-store file and its backup copy, as names to resolve against the data folder:
// "object_storage.cur" and "object_storage.tmp", or the value after "dataFile" on the command
// line (name compared ignoring case, value as given) and that value followed by ".tmp".
QString ObjectStorageFileName();
QString ObjectStorageBackupFileName();

// Colours as the platform stores them: one integer holding blue, green and red bytes ($00BBGGRR).
using TColor = quint32;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor cDefaultNewBackgroundColor = clSkyBlue;
inline constexpr TColor cDefaultHighlightedFontColor = 0xFAFAFA;
inline constexpr TColor cDefaultVisitedBackgroundColor = 0xD1B499;
// The red, green and blue bytes of a colour, as 0xRRGGBB.
inline constexpr quint32 ColorToRgb(TColor aColor) {
    return ((aColor & 0xFF) << 16) | (aColor & 0xFF00) | ((aColor >> 16) & 0xFF);
}

// Hints of the main window's controls as "control=hint" lines, to be applied in this order
// (a control named twice ends with its later hint).
const QStringList& MainWindowHints();
