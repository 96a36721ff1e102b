// What the ZIP-code engines share to turn option values into request parts and to read a result
// page: ordered ranges, pick-list mapping, first matches of the case-less single-line page patterns
// and the price texts of listings. The options themselves are read with uEngineOptions.
#pragma once

#include <QString>
#include <initializer_list>
#include <utility>

// The pair with the smaller value first when both are positive; otherwise as given.
std::pair<int, int> OrderedRange(int aMin, int aMax);

// Group aGroup of the first match of aPattern (case-less, single-line) in aText; empty without one.
QString FirstMatch(const QString& aPattern, const QString& aText, int aGroup = 1);
// Whether aPattern (case-less, single-line) matches somewhere in aText.
bool Matches(const QString& aPattern, const QString& aText);
// Every run of white space made one blank; aMinimumRun 2 leaves single white-space characters alone.
QString CollapseWhitespace(const QString& aText, int aMinimumRun = 1);

// A listing's price text without "." and "," as a number. A last separator followed by one or two
// digits is a decimal point, so "12,995.00" is 12995 and not 1299500. -1 when there is no number.
double ListingPrice(const QString& aPriceText);
// Whether the price text (separators removed as for ListingPrice) is a whole number.
bool IsWholePrice(const QString& aPriceText);
// aValue with thousands separated by aSeparator ("12,995"); 0 gives an empty text.
QString FormatThousands(qint64 aValue, const QString& aSeparator);

// A pick-list value mapped through aTable (pairs of value and part); a value not in it is used
// unchanged.
QString MapPick(const QString& aValue, std::initializer_list<std::pair<const char*, const char*>> aTable);
