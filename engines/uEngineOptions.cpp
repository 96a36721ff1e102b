/*
 * Reads a search's options by key for the site engines. Most readers go through ReadOption. It
 * returns a default when the option is missing or its conversion throws, and logs a throw at debug
 * level. SearchOptionInternal reads directly, so its exceptions reach the caller. The keyword,
 * price and bedroom texts build on these readers.
 */
#include "uEngineOptions.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uPlace.h"
#include "uProp.h"
#include "uPropertyContainer.h"
#include "uSearch.h"

namespace {

// A value the container refuses to convert reads as the default, so one bad stored value does not
// end the whole run.
template <typename TValue, typename TRead>
TValue ReadOption(const TSearch& aSearch, const QString& aKey, TValue aDefault, TRead aRead) {
    const TProp* prop = aSearch.PropertyContainer().GetPropByName(aKey);
    if (!prop) {
        return aDefault;
    }
    try {
        return aRead(*prop);
    } catch (...) {
        Logger().Debug(
            QStringLiteral("The option %1 reads as its default: %2").arg(aKey, CurrentExceptionMessage()));
        return aDefault;
    }
}

} // namespace

// aCategory must not be null, and only one level of parent is looked at.
QString MainCategoryName(const TPlace* aCategory) {
    return aCategory->Parent() ? aCategory->Parent()->Name() : aCategory->Name();
}

QString SearchOptionText(const TSearch& aSearch, const QString& aKey) {
    return ReadOption(aSearch, aKey, QString(), [](const TProp& aProp) {
        // A choice reads as the chosen line; any other option as what was typed, never its
        // "undefined" display.
        return dynamic_cast<const TPickProp*>(&aProp) ? aProp.AsString() : aProp.Value();
    });
}

int SearchOptionInt(const TSearch& aSearch, const QString& aKey) {
    return ReadOption(aSearch, aKey, 0, [](const TProp& aProp) { return aProp.AsInteger(); });
}

double SearchOptionDouble(const TSearch& aSearch, const QString& aKey) {
    return ReadOption(aSearch, aKey, 0.0, [](const TProp& aProp) { return aProp.AsDouble(); });
}

bool SearchOptionOn(const TSearch& aSearch, const QString& aKey) {
    return ReadOption(aSearch, aKey, false, [](const TProp& aProp) { return aProp.AsBoolean(); });
}

QString SearchOptionInternal(const TSearch& aSearch, const QString& aKey) {
    const TProp* prop = aSearch.PropertyContainer().GetPropByName(aKey);
    if (!prop) {
        return {};
    }
    // A pick list gives the site's id for its choice; any other option gives its stored value.
    if (const auto* pick = dynamic_cast<const TPickProp*>(prop)) {
        return pick->InternalValue();
    }
    return prop->Value();
}

QString SiteKeywords(const TSearch& aSearch, const QString& aKey) {
    const QString own = SearchOptionText(aSearch, aKey);
    // An option that is missing or empty falls back to the search's keywords.
    return own.isEmpty() ? aSearch.Keywords() : own;
}

QString PositivePriceText(const TSearch& aSearch, const QString& aKey) {
    // The integer read decides: 0.4 reads as 0 and gives an empty text, while 250 gives "250".
    if (SearchOptionInt(aSearch, aKey) <= 0) {
        return {};
    }
    // Up to 15 significant digits and no trailing zeros, so 100.5 is sent as "100.5".
    return QString::number(SearchOptionDouble(aSearch, aKey), 'g', 15);
}

QString BedroomsText(const TSearch& aSearch) {
    QString text = SearchOptionText(aSearch, QStringLiteral("bedrooms"));
    if (text.isEmpty() || text == QLatin1String("0+")) {
        return {};
    }
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    // Only the first "+" is removed: "3+" gives "3".
    if (plus >= 0) {
        text.remove(plus, 1);
    }
    return text;
}
