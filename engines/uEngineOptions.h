// How the site engines read a search's options when they turn it into requests: values by key (an
// option the search lacks, or whose stored value cannot be read, reads as empty, 0 or off), the
// site's own keywords, the price and bedroom texts the classified sites take, and the main
// category of a category. Every reader is called under the search's data lock.
#pragma once

#include <QString>

class TPlace;
class TSearch;

// The main category a category belongs to: its parent's name, or its own at the top.
QString MainCategoryName(const TPlace* aCategory);

// The option's text: the chosen line of a choice, else the stored text ("" when the search lacks
// it; never the "undefined" shown for an empty value).
QString SearchOptionText(const TSearch& aSearch, const QString& aKey);
// The option's value as an integer (a double option rounds, halves to even); 0 when absent.
int SearchOptionInt(const TSearch& aSearch, const QString& aKey);
double SearchOptionDouble(const TSearch& aSearch, const QString& aKey);
// Whether a Boolean option is on.
bool SearchOptionOn(const TSearch& aSearch, const QString& aKey);
// The site's id of the chosen entry of a pick-list option (the text after its "="); empty when
// the search lacks the option, the text of any other kind of option. Raises when the stored choice
// is not in the option's list.
QString SearchOptionInternal(const TSearch& aSearch, const QString& aKey);
// The engine's own keywords option, else the search's keywords.
QString SiteKeywords(const TSearch& aSearch, const QString& aKey);

// A price option as sites read it: empty unless its integer value is above 0, else the number with
// "." as its separator whatever was typed ("100,5" is sent as 100.5).
QString PositivePriceText(const TSearch& aSearch, const QString& aKey);
// The "bedrooms" choice without its first "+" ("2+" gives 2); empty for "0+" and when absent.
QString BedroomsText(const TSearch& aSearch);
