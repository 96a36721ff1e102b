// The new-results notifications of a search: an HTML digest of the results marked for it, mailed
// through the alert's own SMTP account or else through the maker's mail relay, and an SMS through
// the relay to the e-mail-to-SMS gateway of the user's mobile network.
#pragma once

#include "uEntry.h"
#include "uSearchServices.h"

#include <QString>
#include <vector>

class TSearch;

// One digest: the table of the results taken into it, and how many were waiting.
struct TNewResultsDigest {
    // The results in the table, in list order; their digest marks are cleared.
    std::vector<IEntryPtr> Taken;
    // The marked results that pass the search's filter, taken or not.
    int Count = 0;
    QString Table;
};

// Takes the marked results of aSearch that pass its filter, in list order, at most aLimit of them
// (0 or less: all), clears their marks and writes their table, with a picture column when
// aThumbnails is set (aPlaceholderPictureUrl for a result without a picture). The others keep
// their marks. Takes the search's data lock.
TNewResultsDigest MakeNewResultsDigest(TSearch& aSearch, int aLimit, bool aThumbnails,
                                       const QString& aPlaceholderPictureUrl);

// With aIncludeResults the titles, one a line, up to and including the first that takes the text
// past 250 characters; otherwise a line naming the search.
QString NewResultsSmsText(const std::vector<IEntryPtr>& aTaken, bool aIncludeResults,
                          const QString& aSearchName);
QString NewResultsEmailSubject(const QString& aSearchName);
QString NewResultsEmailBody(const QString& aSearchName, const TNewResultsDigest& aDigest);

// What TSearch::NotifyForNewResults does. Sends a digest as the alert's gates allow, then follows
// up (when aCanNotifyRecurively) with further digests while results beyond the alert's message
// limit wait, and once more after a failed SMTP send (unless aIsRetrying); a retry that fails ends
// the run. A run the user started sends nothing, nor does a campaign that is not trusted (its
// marked results wait for the trust). The search's data lock is taken when the caller
// does not hold it already; it is released around every send and every pause, every level the
// caller holds, so the site threads go on meanwhile.
void SendNewResultsNotifications(TSearch& aSearch, TNotifySource aSource, bool aSMS, bool aEMail,
                                 bool aCanNotifyRecurively, bool aIsRetrying);
