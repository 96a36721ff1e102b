// The "Websites to search" section of the criteria pane: the list of sites with their ticks.
#pragma once

#include <QWidget>

class TCriteriaPanels;
class TSearch;
class TSitesListView;

class TWebsitesSection : public QWidget {
public:
    explicit TWebsitesSection(TCriteriaPanels& aPane);

    // Ticks the sites aSearch searches; nullptr: every site unticked.
    void Fill(TSearch* aSearch);
    // Copies the ticks into aSearch (its lock held by the caller).
    void Store(TSearch& aSearch) const;

    TSitesListView* SitesList() const { return fLvSites; }

private:
    TSitesListView* fLvSites = nullptr;
};
