/*
 * Builds a tick list with one row per site, where each row keeps its site number under
 * Qt::UserRole and its last reported tick under kTickedRole. Fill sets fFilling, so the
 * itemChanged signals raised while rows are rebuilt are dropped. ItemChanged compares a row's box
 * with its stored tick, so only real tick changes from the user or SetSiteChecked reach
 * fOnSiteTicked. The lookups walk the rows in order and match on the stored site, not on the row
 * position.
 */
#include "uSitesList.h"

#include "uConstants.h"

namespace {
// A row remembers its last tick, so a change of anything else is not taken for a tick.
constexpr int kTickedRole = Qt::UserRole + 1;
} // namespace

TSitesListView::TSitesListView(QWidget* aParent)
    : QListWidget(aParent) {
    setObjectName(QStringLiteral("lvSitesToSearch"));
    // Rows have no selectable flag either, so a click can only toggle the tick box.
    setSelectionMode(QAbstractItemView::NoSelection);
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* aItem) { ItemChanged(aItem); });
}

void TSitesListView::Fill(const std::function<bool(TSiteSearchEnum aSite)>& aIsTicked) {
    fFilling = true;
    clear();
    for (int i = 0; i < kSiteCount; ++i) {
        const auto site = static_cast<TSiteSearchEnum>(i);
        auto* item = new QListWidgetItem(SiteSearchName(site));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setData(Qt::UserRole, i);
        // An empty aIsTicked leaves every row unticked.
        const bool ticked = aIsTicked && aIsTicked(site);
        // Stored before the box is set, so the stored tick and the box agree from the start.
        item->setData(kTickedRole, ticked);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        addItem(item);
    }
    fFilling = false;
}

QListWidgetItem* TSitesListView::ItemOfSite(TSiteSearchEnum aSite) const {
    for (int i = 0; i < count(); ++i) {
        if (SiteOfItem(item(i)) == aSite) {
            return item(i);
        }
    }
    return nullptr;
}

TSiteSearchEnum TSitesListView::SiteOfItem(const QListWidgetItem* aItem) {
    return static_cast<TSiteSearchEnum>(aItem->data(Qt::UserRole).toInt());
}

bool TSitesListView::IsSiteChecked(TSiteSearchEnum aSite) const {
    for (int i = 0; i < count(); ++i) {
        if (SiteOfItem(item(i)) == aSite && item(i)->checkState() == Qt::Checked) {
            return true;
        }
    }
    return false;
}

bool TSitesListView::AnySiteTicked() const {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->checkState() == Qt::Checked) {
            return true;
        }
    }
    return false;
}

void TSitesListView::SetSiteChecked(TSiteSearchEnum aSite, bool aChecked) {
    if (QListWidgetItem* row = ItemOfSite(aSite)) {
        row->setCheckState(aChecked ? Qt::Checked : Qt::Unchecked);
    }
}

void TSitesListView::ItemChanged(QListWidgetItem* aItem) {
    const bool ticked = aItem->checkState() == Qt::Checked;
    // Any other change to a row also raises itemChanged. With the box still ticked and kTickedRole
    // true, the two agree and nothing is reported.
    if (fFilling || aItem->data(kTickedRole).toBool() == ticked) {
        return;
    }
    // Stored before the callback runs, so a callback that sets the same row again compares against
    // the new tick.
    aItem->setData(kTickedRole, ticked);
    if (fOnSiteTicked) {
        fOnSiteTicked(SiteOfItem(aItem), ticked);
    }
}
