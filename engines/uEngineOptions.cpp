#include "uEngineOptions.h"

#include "uLogger.h"
#include "uPlace.h"
#include "uPropertyContainer.h"

namespace {

// A value the container refuses to convert reads as the default, so one bad stored value does not
// end the whole run.
template <typename TValue, typename TRead>
TValue ReadOption(const TPropertyContainer& aOptions, const QString& aName, TValue aDefault, TRead aRead) {
    const TProp* prop = aOptions.GetPropByName(aName);
    if (!prop) {
        return aDefault;
    }
    try {
        return aRead(*prop);
    } catch (...) {
        Logger().Debug(
            QStringLiteral("The option %1 reads as its default: %2").arg(aName, CurrentExceptionMessage()));
        return aDefault;
    }
}

} // namespace

QString MainCategoryName(const TPlace* aCategory) {
    return aCategory->Parent() ? aCategory->Parent()->Name() : aCategory->Name();
}

QString OptionText(const TPropertyContainer& aOptions, const QString& aName) {
    return ReadOption(aOptions, aName, QString(), [](const TProp& aProp) {
        // A choice reads as the chosen line; any other option as what was typed, never its
        // "undefined" display.
        return dynamic_cast<const TPickProp*>(&aProp) ? aProp.AsString() : aProp.Value();
    });
}

qint32 OptionInteger(const TPropertyContainer& aOptions, const QString& aName) {
    return ReadOption(aOptions, aName, qint32(0), [](const TProp& aProp) { return aProp.AsInteger(); });
}

double OptionDouble(const TPropertyContainer& aOptions, const QString& aName) {
    return ReadOption(aOptions, aName, 0.0, [](const TProp& aProp) { return aProp.AsDouble(); });
}

bool OptionBoolean(const TPropertyContainer& aOptions, const QString& aName) {
    return ReadOption(aOptions, aName, false, [](const TProp& aProp) { return aProp.AsBoolean(); });
}

QString PositivePriceText(const TPropertyContainer& aOptions, const QString& aName) {
    if (OptionInteger(aOptions, aName) <= 0) {
        return {};
    }
    return QString::number(OptionDouble(aOptions, aName), 'g', 15);
}

QString BedroomsText(const TPropertyContainer& aOptions) {
    QString text = OptionText(aOptions, QStringLiteral("bedrooms"));
    if (text.isEmpty() || text == QLatin1String("0+")) {
        return {};
    }
    const qsizetype plus = text.indexOf(QLatin1Char('+'));
    if (plus >= 0) {
        text.remove(plus, 1);
    }
    return text;
}
