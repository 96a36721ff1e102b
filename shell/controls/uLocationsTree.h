// The places trees of the criteria pane and of the search wizard. Every node shows a place, holds it
// as its data, and has a tick state: unticked (1), ticked (2) or partly ticked (3: some of the places
// below it are ticked). The states change only through the windows' own tick rules, so the user
// cannot flip a box directly.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class TPlace;
struct TCheckedTreeNode;

enum TTreeCheckState : int { tcsUnticked = 1, tcsTicked = 2, tcsPartlyTicked = 3 };

// The place a node holds, or nullptr.
TPlace* NodePlace(const QTreeWidgetItem* aNode);
TTreeCheckState NodeState(const QTreeWidgetItem* aNode);
void SetNodeState(QTreeWidgetItem* aNode, TTreeCheckState aState);

// Clears aTree and adds every place of aPlaces with all the places below it. A leaf is ticked when its
// place is in aSelected, else unticked; a node with children takes its state from them: ticked when
// all are ticked, unticked when all are unticked, else partly ticked. The tree neither repaints nor
// reports changes while it is filled.
void FillLocationsTreeView(QTreeWidget& aTree, const std::vector<TPlace*>& aPlaces,
                           const std::vector<TPlace*>& aSelected);

// Every node of a tree in pre-order.
void ForEachNode(QTreeWidget& aTree, const std::function<void(QTreeWidgetItem*)>& aVisit);
std::vector<QTreeWidgetItem*> AllNodes(QTreeWidget& aTree);
// The tree's places with their tick states, for GetCompressedLocations.
std::vector<TCheckedTreeNode> CheckedTree(const QTreeWidget& aTree);
// Some node is ticked or partly ticked.
bool AnyNodeSelected(QTreeWidget& aTree);

// Tree clicks that land on a node's tick box, and the space key, toggle the node through aToggle
// (the window's own tick rules). Owned by the tree.
class TTreeTickFilter : public QObject {
public:
    TTreeTickFilter(QTreeWidget* aTree, std::function<void(QTreeWidgetItem*)> aToggle);

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    QTreeWidget* fTree;
    QObject* fViewport;
    std::function<void(QTreeWidgetItem*)> fToggle;
};
