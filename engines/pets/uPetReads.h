// What the lost-pet engines share: the categories they serve and the reward of a listing.
#pragma once

#include <QString>

class TPlace;

// The pet categories (ids 1, 195 and 197): the only ones the lost-pet sites serve.
bool IsPetCategory(const TPlace& aCategory);

// A reward text such as "$1,500": the title gets " - $1,500" and the price is 1500. Nothing
// changes for an empty text.
void AddReward(const QString& aReward, QString& aTitle, double& aPrice);
