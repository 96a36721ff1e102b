#include "uPetReads.h"

#include "uPlace.h"
#include "uSiteHosts.h"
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
    value.remove(QLatin1Char('.'));
    value.remove(QLatin1Char(','));
    bool ok = false;
    const double price = value.toDouble(&ok);
    if (ok) {
        aPrice = price;
    }
}

QString SitePageLink(TSiteSearchEnum aSite, const QString& aHref, const QString& aJoin) {
    if (aHref.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        aHref.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return aHref;
    }
    if (aHref.startsWith(QLatin1String("//"))) {
        return QStringLiteral("http:") + aHref;
    }
    return QStringLiteral("http://") + SiteHost(aSite) + aJoin + aHref;
}
