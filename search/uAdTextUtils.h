// Helpers that read the details of one ad from its downloaded texts (e-mail, phone, mileage, ZIP
// code, description, pictures, seller), the month-and-day dates of Craigslist result pages,
// distances between coordinates, the compact form of chosen places and categories, and a few small
// text and picture utilities.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

class IEntry;
class QObject;
class TPlace;

// Ad details. Every pattern ignores case and lets the dot match line breaks; a detail that is not
// found is an empty text.

// The first "NNN?NNN?NNNN" number (up to three non-digits between the groups) that follows a
// non-digit, outside HTML comments, as "NNN-NNN-NNNN".
QString GetPhoneNumberFromText(const QString& aText);
// GetPhoneNumberFromText, else the number listed under "call:" in a Craigslist reply panel.
QString GetPhoneNumberFromContactInfoText(const QString& aText);
// Craigslist: from the reply panel, else from the ad page, the ad's own id taken out of both first
// (ids look like phone numbers). Other sites: from the contact text (GetEntryContactInfoText).
QString GetEntryPhoneNumber(IEntry& aEntry);
// The first e-mail address of aText; for a Craigslist ad then the "mailto" link of the reply
// panel, then the first address of the ad page.
QString GetEntryEmail(IEntry& aEntry, const QString& aText);
// The same over the ad page (other sites) or the reply panel (Craigslist).
QString GetEntryEmail(IEntry& aEntry);
// E-mail and phone from aText, or when it is empty from the ad page (other sites) or the reply
// panel (Craigslist).
void GetEntryContactDetails(IEntry& aEntry, const QString& aText, QString& aEmail, QString& aPhone);
// Whether the address is one of the relay addresses Craigslist gives its posters: its domain is the
// Craigslist domain or one below it, ignoring case.
bool IsCraigslistEmailAddress(const QString& aAddress);
// Whether this thread's page reads are being stopped (the work that reads them was cancelled, or
// the program is ending): such a read gives empty text that says nothing about the ad, so nothing
// derived from it may be kept.
bool AdReadStopped();
// The property "mileage", else the odometer of a Craigslist ad page ("85" is read as 85000); the
// result, empty too, is kept in the property so the page is read once. When the page read failed
// (refused, timed out, an error status, stopped) nothing is kept and the result is empty: the next
// call reads the page again.
QString GetEntryMileage(IEntry& aEntry);
// The property "zip", else for a Craigslist ad the ZIP code of its map link, asked of the
// geocoding service through the shared geocoding client; the result, empty too, is kept in the
// property. When the page read or the service's answer failed (the service's own error statuses
// too, "ZERO_RESULTS" aside) nothing is kept and the result is empty. Other sites: empty, nothing
// kept. May make a web request: keep it off the UI thread.
QString GetEntryZipCode(IEntry& aEntry);
// The posting body of a Craigslist ad page as text; "removed" for a removed ad; the page itself when
// it has neither. Other sites: empty.
QString GetEntryDescription(IEntry& aEntry, const QString& aText);
// The picture addresses of an ad page, one per line (CR LF between), each once, in page order.
QString GetEntryImageURLs(IEntry& aEntry, const QString& aText);
// The seller of a Craigslist or eBay Motors ad page; empty for other sites.
QString GetEntrySeller(IEntry& aEntry, const QString& aText);

// The geocoding service's address ("scheme://host/path"); the queries are added to it.
QString GeocodingEndpoint();
void SetGeocodingEndpoint(const QString& aEndpoint);
// The geocoding request for an address, and for a "latitude,longitude" pair (nothing when the pair is
// not two decimal numbers).
QString GeocodingAddressUrl(const QString& aAddress);
QString GeocodingCoordinatesUrl(const QString& aLatLng);

// Craigslist dates.
// Letters (a to z, any case) go into aMonth in order, digits make aDay (1 when none, 0 or too big).
void DisassambleCraigsDate(const QString& aDate, QString& aMonth, int& aDay);
// "Jan" to "Dec" in any case give 1 to 12; anything else 1.
int CraigsMonthToInt(const QString& aMonth);
// 1 to 12 give "Jan" to "Dec"; anything else "Jan".
QString IntToCraigsMonth(int aMonth);
// Whether the day exists in that month of a leap year.
bool DateExists(int aMonth, int aDay);

// Distances in miles between coordinates in degrees; a coordinate of exactly 0 is unknown.
// -1 when any coordinate is unknown, else the great-circle distance (earth radius 3956 miles).
double DistanceBetween(double aLat1, double aLon1, double aLat2, double aLon2);
// False for a range of 0 or an unknown distance; else whether the distance is at most aRange.
bool CoordinatesAreNear(double aLat1, double aLon1, double aLat2, double aLon2, double aRange);
// True for the same place; else CoordinatesAreNear of their coordinates.
bool PlacesAreNear(const TPlace* aPlace1, const TPlace* aPlace2, double aRange);

// Compact places and categories: only the highest ticked nodes of a tree are kept.
// One node of a tree of places or categories with its check state: 1 unticked, 2 ticked,
// 3 partly ticked.
struct TCheckedTreeNode {
    TPlace* Data = nullptr;
    int StateIndex = 1;
    std::vector<TCheckedTreeNode> Children;
};
inline constexpr int kTreeStateUnticked = 1;
inline constexpr int kTreeStateTicked = 2;
inline constexpr int kTreeStatePartlyTicked = 3;
// The data of every ticked node that has no parent or a partly ticked parent; children come
// before their parent, top-level nodes in order.
std::vector<TPlace*> GetCompressedLocations(const std::vector<TCheckedTreeNode>& aTopNodes);
// Every leaf category below (or equal to) each compact category, depth first in child order.
void GetCategoriesFromCompressed(const std::vector<TPlace*>& aCompressed, std::vector<TPlace*>& aList);
// Inserts aPlace right after the first place named aName, or at the head when there is none.
void InsertAfter(const QString& aName, TPlace* aPlace, std::vector<TPlace*>& aList);

// Other utilities.
// Keeps the characters whose code is below 126 ("~" and every non-ASCII character go).
QString RemoveErrorousCharacters(const QString& aText);
// "one" to "nine" for 1 to 9; empty otherwise.
QString SpellNumber(int n);
// Every "no" becomes "false", then every "yes" "true", ignoring case.
QString YesNoToTrueFalse(const QString& aText);
// Each character's code in decimal, at least three digits: "abc" gives "097098099".
QString EncodeASCII(const QString& aText);
// A Base64 form with its own alphabet between "__" and "__"; a text already so wrapped (at least
// five characters) comes back unchanged, an empty text gives an empty one.
QString Encode64(const QString& aText);
// Keywords as the user typed them: blanks, line breaks and "|" gone from both ends, line breaks
// inside become blanks, and the Unicode dashes become "-".
QString ValidateKeywords(const QString& aText);
// Scales a JPEG picture to aHeightLimit high when it is taller than wide, else to aWidthLimit wide,
// keeping its proportions; aBitmap gets the scaled picture and the result is it as JPEG. A picture
// that does not decode gives no picture: an empty result and a null aBitmap.
QByteArray ResizeImage(const QByteArray& aImage, QImage& aBitmap, int aHeightLimit, int aWidthLimit);
// Replaces aPlaceholder by aValue, ignoring case, in the caption and hint texts of aComponent
// (the string properties "windowTitle", "title", "text", "toolTip" and "statusTip" that can be
// read and written) and of every object it owns, recursively.
void ReplacePlaceholderRecursive(QObject* aComponent, const QString& aPlaceholder, const QString& aValue);
