/*
 * Wraps a sites list view in a column with 4-pixel margins and moves site ticks between it and a
 * search. Fill ticks each site whose site search exists and is set to search. Store writes each
 * shown tick back to the search, and any tick change calls the pane's SiteTicked.
 */
#include "uWebsitesSection.h"

#include "uBaseSiteSearch.h"
#include "uCriteriaPanels.h"
#include "uSearch.h"
#include "uSitesList.h"

#include <QVBoxLayout>

TWebsitesSection::TWebsitesSection(TCriteriaPanels& aPane) {
    setObjectName(QStringLiteral("cpWebsitesBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    fLvSites = new TSitesListView(this);
    fLvSites->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The lambda holds a reference to aPane, so the pane must outlive this list view.
    fLvSites->SetOnSiteTicked([&aPane](TSiteSearchEnum, bool) { aPane.SiteTicked(); });
    layout->addWidget(fLvSites);
}

void TWebsitesSection::Fill(TSearch* aSearch) {
    if (aSearch == nullptr) {
        fLvSites->Fill(nullptr);
        return;
    }
    fLvSites->Fill([aSearch](TSiteSearchEnum aSite) {
        const TBaseSiteSearch* site = aSearch->SiteSearch(aSite);
        return site != nullptr && site->DoSearch();
    });
}

void TWebsitesSection::Store(TSearch& aSearch) const {
    for (int i = 0; i < kSiteCount; ++i) {
        const auto site = static_cast<TSiteSearchEnum>(i);
        // Sites that the search has no site search for are skipped, so their ticks are never
        // stored.
        if (TBaseSiteSearch* siteSearch = aSearch.SiteSearch(site)) {
            siteSearch->SetDoSearch(fLvSites->IsSiteChecked(site));
        }
    }
}
