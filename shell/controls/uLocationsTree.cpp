/*
 * Builds a tree widget from a tree of places and reads it back. Each node keeps its place's
 * pointer in column 0's user-role data, along with a check state. Leaves are ticked from the
 * selection, and each parent's state is worked out from its children as the nodes are made. The
 * nodes are not user-checkable, so Qt never toggles them itself: TTreeTickFilter turns a click on
 * the indicator, or Space, into the caller's toggle function. CheckedTree and AnyNodeSelected then
 * read the states that result.
 */
#include "uLocationsTree.h"

#include "uAdTextUtils.h"
#include "uPlace.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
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
    // The place is kept as a plain integer and NodePlace casts it back. The node does not own the
    // place, so the pointer is only good while the place lives.
    node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(aPlace)));
    if (aPlace->Children().empty()) {
        // Only leaves look at aSelected. A selected place that has children gets its state from
        // those children instead.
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
    // For example, a ticked and an unticked child, or any partly ticked child, give a partly
    // ticked parent. All ticked gives ticked, and all unticked gives unticked.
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
    // While the old nodes go and the new ones come, the tree's signals are blocked and it does not
    // repaint. Afterwards the earlier updates setting is restored, not forced back on.
    const QSignalBlocker quiet(&aTree);
    const bool updates = aTree.updatesEnabled();
    aTree.setUpdatesEnabled(false);
    aTree.clear();
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(static_cast<qsizetype>(aPlaces.size()));
    for (TPlace* place : aPlaces) {
        // Null places are skipped, and the rest are added in one call.
        if (place != nullptr) {
            nodes << MakeNode(place, selected);
        }
    }
    aTree.addTopLevelItems(nodes);
    aTree.setUpdatesEnabled(updates);
}

// Every node of a tree in pre-order.
void ForEachNode(QTreeWidget& aTree, const std::function<void(QTreeWidgetItem*)>& aVisit) {
    // The walk calls itself through the std::function it captures by reference, so each node is
    // visited before its children.
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* aNode) {
        aVisit(aNode);
        for (int i = 0; i < aNode->childCount(); ++i) {
            walk(aNode->child(i));
        }
    };
    for (int i = 0; i < aTree.topLevelItemCount(); ++i) {
        walk(aTree.topLevelItem(i));
    }
}

std::vector<QTreeWidgetItem*> AllNodes(QTreeWidget& aTree) {
    std::vector<QTreeWidgetItem*> nodes;
    ForEachNode(aTree, [&](QTreeWidgetItem* aNode) { nodes.push_back(aNode); });
    return nodes;
}

namespace {
TCheckedTreeNode CheckedNodeOf(const QTreeWidgetItem* aNode) {
    TCheckedTreeNode node;
    node.Data = NodePlace(aNode);
    // StateIndex holds the TTreeCheckState value itself.
    node.StateIndex = NodeState(aNode);
    for (int i = 0; i < aNode->childCount(); ++i) {
        node.Children.push_back(CheckedNodeOf(aNode->child(i)));
    }
    return node;
}
} // namespace

std::vector<TCheckedTreeNode> CheckedTree(const QTreeWidget& aTree) {
    std::vector<TCheckedTreeNode> nodes;
    for (int i = 0; i < aTree.topLevelItemCount(); ++i) {
        nodes.push_back(CheckedNodeOf(aTree.topLevelItem(i)));
    }
    return nodes;
}

bool AnyNodeSelected(QTreeWidget& aTree) {
    bool any = false;
    // Partly ticked counts as selected. Once one node is found, NodeState is no longer called,
    // though every node is still walked.
    ForEachNode(aTree, [&](QTreeWidgetItem* aNode) { any = any || NodeState(aNode) != tcsUnticked; });
    return any;
}

// The tree is the filter's parent, so the filter goes with the tree.
TTreeTickFilter::TTreeTickFilter(QTreeWidget* aTree, std::function<void(QTreeWidgetItem*)> aToggle)
    : QObject(aTree)
    , fTree(aTree)
    , fViewport(aTree->viewport())
    , fToggle(std::move(aToggle)) {
    // Mouse presses reach the viewport, while key presses reach the tree itself.
    fViewport->installEventFilter(this);
    aTree->installEventFilter(this);
}

bool TTreeTickFilter::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // Compared by address only: while the tree is destroyed its viewport still sends events, and
    // the tree is no longer a scroll area then.
    if (aWatched == fViewport && aEvent->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(aEvent);
        const QPoint at = mouse->position().toPoint();
        QTreeWidgetItem* item = fTree->itemAt(at);
        if (item != nullptr && mouse->button() == Qt::LeftButton) {
            const QRect rect = fTree->visualItemRect(item);
            // For example, with an indicator 13 px wide, a press from the row's left edge up to 19
            // px to the right of it counts as a tick.
            const int indicator = fTree->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
            if (at.x() >= rect.left() && at.x() <= rect.left() + indicator) {
                // The press is consumed, so the view neither selects nor expands on it. Making the
                // item current by hand keeps Space acting on the row just ticked.
                fTree->setCurrentItem(item);
                fToggle(item);
                return true;
            }
        }
    } else if (aWatched == fTree && aEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(aEvent);
        if (key->key() == Qt::Key_Space) {
            if (QTreeWidgetItem* item = fTree->currentItem()) {
                fToggle(item);
            }
            // Space is consumed even when there is no current item, so the view never handles it.
            return true;
        }
    }
    return QObject::eventFilter(aWatched, aEvent);
}
