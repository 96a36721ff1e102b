// The list of the sites to search: one row per site with a tick box. Only the ticks count, so the
// list keeps no selection.
#pragma once

#include "uSiteSearchEnum.h"

#include <QListWidget>
#include <functional>

class TSitesListView : public QListWidget {
    Q_OBJECT
public:
    // A row's tick changed through the user or SetSiteChecked (not through Fill).
    using TSiteTickedEvent = std::function<void(TSiteSearchEnum aSite, bool aChecked)>;

    explicit TSitesListView(QWidget* aParent = nullptr);

    // Rebuilds the rows, one per site in site order, captioned with the site's display name, holding
    // the site, ticked when aIsTicked says so. Nothing is reported while the rows are rebuilt.
    void Fill(const std::function<bool(TSiteSearchEnum aSite)>& aIsTicked);
    // True when a row of that site is ticked.
    bool IsSiteChecked(TSiteSearchEnum aSite) const;
    bool AnySiteTicked() const;
    void SetSiteChecked(TSiteSearchEnum aSite, bool aChecked);
    // The row of that site, or nullptr.
    QListWidgetItem* ItemOfSite(TSiteSearchEnum aSite) const;
    static TSiteSearchEnum SiteOfItem(const QListWidgetItem* aItem);

    void SetOnSiteTicked(TSiteTickedEvent aEvent) { fOnSiteTicked = std::move(aEvent); }

private:
    void ItemChanged(QListWidgetItem* aItem);

    TSiteTickedEvent fOnSiteTicked;
    bool fFilling = false;
};
