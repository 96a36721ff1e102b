/*
 * Hosts the categories tree and moves ticks between it and a search. User clicks reach the tree
 * through TTreeTickFilter and are handed to the pane's ToggleNode, which also writes the search.
 * Fill decodes the search's compressed category list into ticks, Store encodes the ticked tree
 * back, and Clear resets every node.
 */
#include "uCategoriesSection.h"

#include "uAdTextUtils.h"
#include "uCriteriaPanels.h"
#include "uLocationsTree.h"
#include "uPlace.h"
#include "uPlaces.h"
#include "uSearch.h"

#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

TCategoriesSection::TCategoriesSection(TCriteriaPanels& aPane)
    : fPane(aPane) {
    setObjectName(QStringLiteral("cpCategoriesBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    fTvCategories = new QTreeWidget(this);
    fTvCategories->setObjectName(QStringLiteral("tvCategories"));
    fTvCategories->setHeaderHidden(true);
    fTvCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTvCategories->setMinimumHeight(260);
    // A tick by the user toggles the node together with its children and stores the whole search
    // at once.
    new TTreeTickFilter(fTvCategories, [this](QTreeWidgetItem* aNode) {
        fPane.ToggleNode(aNode, true, true, false, nullptr);
    });
    layout->addWidget(fTvCategories);
}

void TCategoriesSection::Fill(TSearch& aSearch) {
    fTvCategories->setUpdatesEnabled(false);
    const std::vector<QTreeWidgetItem*> nodes = AllNodes(*fTvCategories);
    for (QTreeWidgetItem* node : nodes) {
        SetNodeState(node, tcsUnticked);
    }
    std::vector<TPlace*> leaves;
    GetCategoriesFromCompressed(aSearch.Categories(), leaves);
    // The decoded places go into a set, so each node's place is a single lookup.
    const QSet<const TPlace*> wanted(leaves.begin(), leaves.end());
    // Every node was reset above. Each wanted node is toggled without storing the search or
    // touching its children, and its ancestors take the state their children agree on.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        if (wanted.contains(NodePlace(*it))) {
            fPane.ToggleNode(*it, false, false, false, nullptr);
        }
    }
    // The tree opens collapsed, whatever was ticked.
    fTvCategories->collapseAll();
    fTvCategories->setUpdatesEnabled(true);
}

void TCategoriesSection::Store(TSearch& aSearch) const {
    aSearch.SetCategories(GetCompressedLocations(CheckedTree(*fTvCategories)));
}

void TCategoriesSection::Clear() {
    fTvCategories->setUpdatesEnabled(false);
    for (QTreeWidgetItem* node : AllNodes(*fTvCategories)) {
        SetNodeState(node, tcsUnticked);
    }
    fTvCategories->setUpdatesEnabled(true);
}
