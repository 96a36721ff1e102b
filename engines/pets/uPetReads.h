// What the lost-pet engines share: the categories they serve, the reward of a listing, and links of
// the sites' pages.
#pragma once

#include "uSiteSearchEnum.h"

#include <QString>

class TPlace;

// The pet categories (ids 1, 195 and 197): the only ones the lost-pet sites serve.
bool IsPetCategory(const TPlace& aCategory);

// A reward text such as "$1,500": the title gets " - $1,500" and the price is 1500. Nothing
// changes for an empty text.
void AddReward(const QString& aReward, QString& aTitle, double& aPrice);

// A link of a result page on aSite: one with its scheme ("http://", "https://") is kept, one that
// begins with "//" gets "http:", any other is put after "http://", the site's host and aJoin.
QString SitePageLink(TSiteSearchEnum aSite, const QString& aHref, const QString& aJoin = QString());
