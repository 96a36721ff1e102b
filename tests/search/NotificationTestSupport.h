// What the notification tests share: results reported to a search as a site thread would report
// them, marked for the digest unless the run was the user's.
#pragma once

#include "SearchTestSupport.h"

#include <QString>

namespace notifytest {

inline TProcessPostResult Report(TSearch& aSearch, const QString& aTitle, const QString& aLink,
                                 double aPrice = 100, const QString& aImageUrl = QString(),
                                 const QString& aDate = QStringLiteral("Jun 14")) {
    return aSearch.ProcessResult(ssOodle, QStringLiteral("http://h.example/search"), nullptr, aDate, aTitle,
                                 aLink, aPrice, false, 0, 0, !aImageUrl.isEmpty(), QDateTime(), QString(),
                                 QString(), QString(), aImageUrl, nullptr);
}

// aCount plain results "<aPrefix> N" with links ".../<aPrefix>/N.html", N from 1.
inline void ReportMany(TSearch& aSearch, const QString& aPrefix, int aCount) {
    for (int i = 1; i <= aCount; ++i) {
        Report(aSearch, aPrefix + QStringLiteral(" %1").arg(i),
               QStringLiteral("http://h.example/%1/%2.html").arg(aPrefix).arg(i));
    }
}

// The links of the results marked for the digest, in list order.
inline QStringList MarkedLinks(const TSearch& aSearch) {
    QStringList links;
    for (const IEntryPtr& entry : aSearch.SearchResults()) {
        if (entry->GetIncludeInEmailDigest()) {
            links << entry->GetLink();
        }
    }
    return links;
}

// A search of New York City, cars and trucks; none of its sites is searched, so a run of it ends
// at once.
inline TSearchPtr NewSearch(const searchtest::TWorld& aWorld, const QString& aName) {
    TSearchPtr search = aWorld.NewSearch();
    search->SetName(aName);
    search->SetCompressedLocations({aWorld.Place(100)});
    search->SetCategories({aWorld.Category(52)});
    for (TBaseSiteSearch* site : search->SiteSearches()) {
        site->SetDoSearch(false);
    }
    return search;
}

} // namespace notifytest
