// Mailing the checked results to an address: the HTML table of the ads and its send through the
// maker's mail relay.
#pragma once

#include "uEntry.h"
#include "uMailRelay.h"

#include <QString>
#include <span>

class TSearch;

inline const QString kNoSelectedResults = QStringLiteral("There are no selected results to be sent.");

// The page: a row per entry (date, title with its link, price, location, category) and, with
// aThumbnails, a picture column linking to the ad (aPlaceholderPicture for an ad without one). Ad
// texts are HTML-escaped, the links in attributes too, so an ad cannot add markup to the mail.
QString ForwardAdsPage(std::span<const IEntryPtr> aEntries, bool aThumbnails,
                       const QString& aPlaceholderPicture);

// "Search results for: " + the search's name.
QString ForwardAdsSubject(const QString& aSearchName);

// Sends the checked results of aSearch's visible list to aAddress through the relay. Raises
// kNoSelectedResults, sending nothing, when none is checked, and the relay's error when it fails.
void ForwardCheckedAds(TSearch& aSearch, const QString& aAddress, bool aThumbnails,
                       const TRelaySettings& aRelay, const QString& aPlaceholderPicture);
