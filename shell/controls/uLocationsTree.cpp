#include "uLocationsTree.h"

#include "uPlace.h"

#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>

namespace {

Qt::CheckState ToCheckState(TTreeCheckState aState) {
    switch (aState) {
    case tcsTicked:
        return Qt::Checked;
    case tcsPartlyTicked:
        return Qt::PartiallyChecked;
    case tcsUnticked:
        break;
    }
    return Qt::Unchecked;
}

// Makes the node of aPlace with its subtree; the node's state follows from its leaves.
QTreeWidgetItem* MakeNode(TPlace* aPlace, const QSet<const TPlace*>& aSelected) {
    auto* node = new QTreeWidgetItem(QStringList(aPlace->Name()));
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(aPlace)));
    if (aPlace->Children().empty()) {
        SetNodeState(node, aSelected.contains(aPlace) ? tcsTicked : tcsUnticked);
        return node;
    }
    bool anyTicked = false;
    bool anyUnticked = false;
    bool anyPartly = false;
    for (TPlace* child : aPlace->Children()) {
        QTreeWidgetItem* childNode = MakeNode(child, aSelected);
        node->addChild(childNode);
        const TTreeCheckState state = NodeState(childNode);
        anyTicked = anyTicked || state == tcsTicked;
        anyUnticked = anyUnticked || state == tcsUnticked;
        anyPartly = anyPartly || state == tcsPartlyTicked;
    }
    if (anyPartly || (anyTicked && anyUnticked)) {
        SetNodeState(node, tcsPartlyTicked);
    } else {
        SetNodeState(node, anyTicked ? tcsTicked : tcsUnticked);
    }
    return node;
}

} // namespace

TPlace* NodePlace(const QTreeWidgetItem* aNode) {
    return aNode != nullptr ? reinterpret_cast<TPlace*>(aNode->data(0, Qt::UserRole).value<quintptr>())
                            : nullptr;
}

TTreeCheckState NodeState(const QTreeWidgetItem* aNode) {
    switch (aNode->checkState(0)) {
    case Qt::Checked:
        return tcsTicked;
    case Qt::PartiallyChecked:
        return tcsPartlyTicked;
    case Qt::Unchecked:
        break;
    }
    return tcsUnticked;
}

void SetNodeState(QTreeWidgetItem* aNode, TTreeCheckState aState) {
    aNode->setCheckState(0, ToCheckState(aState));
}

void FillLocationsTreeView(QTreeWidget& aTree, const std::vector<TPlace*>& aPlaces,
                           const std::vector<TPlace*>& aSelected) {
    const QSet<const TPlace*> selected(aSelected.begin(), aSelected.end());
    const QSignalBlocker quiet(&aTree);
    const bool updates = aTree.updatesEnabled();
    aTree.setUpdatesEnabled(false);
    aTree.clear();
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(static_cast<qsizetype>(aPlaces.size()));
    for (TPlace* place : aPlaces) {
        if (place != nullptr) {
            nodes << MakeNode(place, selected);
        }
    }
    aTree.addTopLevelItems(nodes);
    aTree.setUpdatesEnabled(updates);
}
