/*
 * The pet-category test and the reward reading that the lost-pet engines share.
 */
#include "uPetReads.h"

#include "uPlace.h"
#include "uTextUtils.h"

bool IsPetCategory(const TPlace& aCategory) {
    const qint32 id = aCategory.ID();
    return id == 1 || id == 195 || id == 197;
}

void AddReward(const QString& aReward, QString& aTitle, double& aPrice) {
    QString value = UnEscapeHTML(aReward);
    value.remove(QLatin1Char('$'));
    if (value.isEmpty()) {
        return;
    }
    aTitle += QStringLiteral(" - $") + value;
    // The separators are removed only for the number: "1,500" stays in the title and parses as
    // 1500. A text that does not parse leaves aPrice as it was.
    value.remove(QLatin1Char('.'));
    value.remove(QLatin1Char(','));
    bool ok = false;
    const double price = value.toDouble(&ok);
    if (ok) {
        aPrice = price;
    }
}
