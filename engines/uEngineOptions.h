// What the site engines share when they turn a search into requests: the search's options read by
// key (a search that lacks an option reads as the option's default) and the main category of a
// category.
#pragma once

#include <QString>

class TPlace;
class TPropertyContainer;

// The main category a category belongs to: its parent's name, or its own at the top.
QString MainCategoryName(const TPlace* aCategory);

// The option's text: the chosen line of a choice, else the stored text ("" when the search lacks
// it; never the "undefined" shown for an empty value).
QString OptionText(const TPropertyContainer& aOptions, const QString& aName);
// The option's value as an integer (a double option rounds, halves to even); 0 when absent.
qint32 OptionInteger(const TPropertyContainer& aOptions, const QString& aName);
double OptionDouble(const TPropertyContainer& aOptions, const QString& aName);
bool OptionBoolean(const TPropertyContainer& aOptions, const QString& aName);

// A price option as sites read it: empty unless its integer value is above 0, else the number with
// "." as its separator whatever was typed ("100,5" is sent as 100.5).
QString PositivePriceText(const TPropertyContainer& aOptions, const QString& aName);
// The "bedrooms" choice without its first "+" ("2+" gives 2); empty for "0+" and when absent.
QString BedroomsText(const TPropertyContainer& aOptions);
