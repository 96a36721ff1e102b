// The places tree and the sites list off-screen: the tick states a fill computes, and the list of
// sites with its ticks.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "uConstants.h"
#include "uLocationsTree.h"
#include "uPlaces.h"
#include "uSitesList.h"

#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

// googletest prints a value in a failure message through a PrintTo overload when one is found, so
// failed comparisons of QString and QStringList show quoted text instead of a byte dump.
inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

namespace {

QString Shipped(const char* aName) {
    // QV_BUILD_DIR is a string literal that is joined to "/data/" at compile time, so the path
    // points into the build tree's data folder rather than the test fixtures.
    return QStringLiteral(QV_BUILD_DIR "/data/") + QString::fromLatin1(aName);
}

// Every node as "name=state", in tree order.
QStringList States(const QTreeWidget& aTree) {
    QStringList states;
    // QTreeWidgetItemIterator takes a non-const tree, hence the const_cast; the iterator only
    // reads here, and it walks depth-first with each parent before its children until it yields
    // nullptr.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&aTree)); *it != nullptr; ++it) {
        // The state prints as its number, which is why the expected lists below read like
        // "Buffalo=1": 1 for unticked, 2 for ticked and 3 for partly ticked, as the cases show.
        states << QStringLiteral("%1=%2").arg((*it)->text(0)).arg(NodeState(*it));
    }
    return states;
}

QTreeWidgetItem* FindNode(const QTreeWidget& aTree, const QString& aName) {
    // MatchRecursive searches column 0 at every depth; with duplicate names only the first match
    // in the returned list is used, and a missing name gives nullptr.
    const QList<QTreeWidgetItem*> found = aTree.findItems(aName, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

TPlace* PlaceNamed(const TPlaces& aPlaces, const QString& aName) {
    // Linear scan in AllPlaces order; the first place with the exact name wins, and nullptr means
    // none matched.
    for (const auto& place : aPlaces.AllPlaces()) {
        if (place->Name() == aName) {
            return place.get();
        }
    }
    return nullptr;
}

void CollectLeaves(TPlace* aPlace, std::vector<TPlace*>& aLeaves) {
    // Only childless places are added, so inner places never reach the list; the recursion still
    // descends through them to find their leaves.
    if (aPlace->Children().empty()) {
        aLeaves.push_back(aPlace);
    }
    for (TPlace* child : aPlace->Children()) {
        CollectLeaves(child, aLeaves);
    }
}

} // namespace

// The fixture: united states > New York > (New York City > Brooklyn > Park Slope, Buffalo).
TEST(LocationsTreeGui, StatesFollowTheTickedLeavesBottomUp) {
    const auto places = TPlaces::CreateFromFile(FixturePath(QStringLiteral("refdata/Places.xml")));
    TPlace* parkSlope = places->GetPlaceByID(10000);
    TPlace* buffalo = places->GetPlaceByID(101);
    TPlace* city = places->GetPlaceByID(100);
    // The IDs belong to the fixture file; if any of them is missing, the cases below would hold
    // null pointers, so the test stops here.
    ASSERT_TRUE(parkSlope != nullptr && buffalo != nullptr && city != nullptr);
    struct TCase {
        const char* Name;
        std::vector<TPlace*> Selected;
        QStringList Expected;
    };
    // Each case refills the same tree from the countries with a different selection and compares
    // every node's state in tree order.
    const TCase cases[] = {
        {"nothing",
         {},
         {"united states=1", "New York=1", "New York City=1", "Brooklyn=1", "Park Slope=1", "Buffalo=1"}},
        {"one of two children",
         {parkSlope},
         {"united states=3", "New York=3", "New York City=2", "Brooklyn=2", "Park Slope=2", "Buffalo=1"}},
        {"every leaf",
         {buffalo, parkSlope},
         {"united states=2", "New York=2", "New York City=2", "Brooklyn=2", "Park Slope=2", "Buffalo=2"}},
        // Only leaves count: an inner place in the list ticks nothing by itself.
        {"an inner place",
         {city},
         {"united states=1", "New York=1", "New York City=1", "Brooklyn=1", "Park Slope=1", "Buffalo=1"}},
    };
    QTreeWidget tree;
    // The tree is reused on purpose; each fill must replace the previous nodes, or the state lists
    // would grow with every case.
    for (const TCase& c : cases) {
        FillLocationsTreeView(tree, places->Countries(), c.Selected);
        EXPECT_EQ(States(tree), c.Expected) << c.Name;
    }

    // A partly ticked child makes its parent partly ticked even when no sibling is unticked.
    const auto wide = TPlaces::CreateFromFile(Shipped("Places.cur"));
    // Boston is looked up by name in the shipped data, which has more depth than the small
    // fixture.
    TPlace* boston = PlaceNamed(*wide, QStringLiteral("Boston"));
    ASSERT_NE(boston, nullptr);
    std::vector<TPlace*> everythingButBoston;
    // Every leaf under Boston's parent is collected, so before the next step the whole parent
    // would be ticked.
    CollectLeaves(boston->Parent(), everythingButBoston);
    // std::erase drops only Boston's first child, which leaves Boston with some ticked leaves and
    // one unticked.
    std::erase(everythingButBoston, boston->Children().front());
    // Filling from Boston's parent alone keeps the tree small; the states must still come out
    // bottom-up from the leaves.
    FillLocationsTreeView(tree, {boston->Parent()}, everythingButBoston);
    EXPECT_EQ(NodeState(FindNode(tree, QStringLiteral("Boston"))), tcsPartlyTicked);
    EXPECT_EQ(NodeState(FindNode(tree, QStringLiteral("Massachusetts"))), tcsPartlyTicked);
    // South Coast keeps all its leaves, so it stays fully ticked while its sibling Boston pulls
    // the common parent down to partly ticked.
    EXPECT_EQ(NodeState(FindNode(tree, QStringLiteral("South Coast"))), tcsTicked);
}

TEST(LocationsTreeGui, NodesHoldTheirPlacesAndTheFillIsQuiet) {
    const auto places = TPlaces::CreateFromFile(FixturePath(QStringLiteral("refdata/Places.xml")));
    QTreeWidget tree;
    // The spy counts itemChanged over both fills; zero means a handler connected to that signal is
    // not set off by a fill.
    QSignalSpy changed(&tree, &QTreeWidget::itemChanged);
    FillLocationsTreeView(tree, places->Countries(), {places->GetPlaceByID(101)});
    FillLocationsTreeView(tree, places->Countries(), {places->GetPlaceByID(101)});
    EXPECT_EQ(changed.count(), 0);
    // The second fill replaced the first.
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    int nodes = 0;
    // Each node must map back through NodePlace to a place with the same name and the same number
    // of children.
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it, ++nodes) {
        TPlace* place = NodePlace(*it);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ((*it)->text(0), place->Name());
        EXPECT_EQ((*it)->childCount(), static_cast<int>(place->Children().size()));
        // Ticks change only through the windows' own rules.
        EXPECT_FALSE((*it)->flags().testFlag(Qt::ItemIsUserCheckable));
    }
    // Six nodes: united states, New York, New York City, Brooklyn, Park Slope and Buffalo.
    EXPECT_EQ(nodes, 6);
    QTreeWidgetItem* buffalo = FindNode(tree, QStringLiteral("Buffalo"));
    // SetNodeState maps the partly ticked state onto Qt's PartiallyChecked check state.
    SetNodeState(buffalo, tcsPartlyTicked);
    EXPECT_EQ(buffalo->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(NodePlace(nullptr), nullptr);
}

TEST(LocationsTreeGui, TheShippedPlacesInTheirThreeStates) {
    const auto places = TPlaces::CreateFromFile(Shipped("Places.cur"));
    std::vector<TPlace*> selected;
    // These regions are expected to end up ticked only if they are leaves, since an inner place in
    // the selection ticks nothing.
    for (const char* name : {"Metro West", "North Shore", "South Coast", "Worcester / Central MA"}) {
        TPlace* place = PlaceNamed(*places, QString::fromLatin1(name));
        ASSERT_NE(place, nullptr) << name;
        selected.push_back(place);
    }
    // Adding all of Maine's leaves makes Maine fully ticked, while Massachusetts gets only some of
    // its regions, which gives all three states in one tree.
    CollectLeaves(PlaceNamed(*places, QStringLiteral("Maine")), selected);

    QTreeWidget tree;
    tree.setObjectName(QStringLiteral("tvLocations"));
    tree.setHeaderHidden(true);
    tree.resize(320, 520);
    FillLocationsTreeView(tree, places->Countries(), selected);
    int nodes = 0;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        ++nodes;
    }
    // Every place in the shipped data gets exactly one node.
    EXPECT_EQ(nodes, static_cast<int>(places->AllPlaces().size()));

    QTreeWidgetItem* massachusetts = FindNode(tree, QStringLiteral("Massachusetts"));
    QTreeWidgetItem* boston = FindNode(tree, QStringLiteral("Boston"));
    QTreeWidgetItem* maine = FindNode(tree, QStringLiteral("Maine"));
    ASSERT_TRUE(massachusetts != nullptr && boston != nullptr && maine != nullptr);
    // The top-level country is partly ticked because states such as Alabama stay unticked.
    EXPECT_EQ(NodeState(tree.topLevelItem(0)), tcsPartlyTicked);
    EXPECT_EQ(NodeState(maine), tcsTicked);
    EXPECT_EQ(NodeState(massachusetts), tcsPartlyTicked);
    EXPECT_EQ(NodeState(boston), tcsPartlyTicked);
    EXPECT_EQ(NodeState(FindNode(tree, QStringLiteral("Western Massachusetts"))), tcsUnticked);
    EXPECT_EQ(NodeState(FindNode(tree, QStringLiteral("Alabama"))), tcsUnticked);

    tree.show();
    // Expanding, scrolling and taking the screenshot need a window that has actually been exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    tree.topLevelItem(0)->setExpanded(true);
    maine->setExpanded(true);
    massachusetts->setExpanded(true);
    boston->setExpanded(true);
    // Maine is scrolled to the top so that the picture shows the ticked, partly ticked and
    // unticked rows together.
    tree.scrollToItem(maine, QAbstractItemView::PositionAtTop);
    SaveScreenshot(tree, QStringLiteral("LocationsTree-three-states"));
}

TEST(SitesListGui, OneTickedRowPerSiteAndNoSelection) {
    TSitesListView list;
    list.resize(220, 340);
    QList<QPair<int, bool>> ticked;
    // The callback records each reported change as a site number and a state, so the test can
    // check which actions report and in what order.
    list.SetOnSiteTicked(
        [&ticked](TSiteSearchEnum aSite, bool aChecked) { ticked << qMakePair(int(aSite), aChecked); });
    // The predicate decides the tick for each site as the list is filled.
    list.Fill([](TSiteSearchEnum aSite) { return aSite == ssCraigslist || aSite == ssEbayMotors; });
    ASSERT_EQ(list.count(), kSiteCount);
    // Row i holds site i, so the rows follow the enum order and SiteOfItem maps each row back to
    // its site.
    for (int i = 0; i < kSiteCount; ++i) {
        EXPECT_EQ(list.item(i)->text(), SiteSearchName(static_cast<TSiteSearchEnum>(i)));
        EXPECT_EQ(TSitesListView::SiteOfItem(list.item(i)), i);
    }
    EXPECT_TRUE(list.IsSiteChecked(ssCraigslist));
    EXPECT_TRUE(list.IsSiteChecked(ssEbayMotors));
    EXPECT_FALSE(list.IsSiteChecked(ssBackpage));
    EXPECT_TRUE(list.AnySiteTicked());
    // The fill reports nothing.
    EXPECT_TRUE(ticked.isEmpty());

    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // A click on a row's box ticks it; a click on its text selects nothing.
    QListWidgetItem* oodle = list.ItemOfSite(ssOodle);
    // The check box's rectangle comes from the style, so the click lands on the box whatever style
    // is active.
    const QRect row = list.visualItemRect(oodle);
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = row;
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    // A click on the box is a user tick, so it is reported as {ssOodle, true}.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_TRUE(list.IsSiteChecked(ssOodle));
    // The second click lands 10 px inside the row's right edge, on the text, away from the box.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(row.right() - 10, row.center().y()));
    EXPECT_TRUE(list.IsSiteChecked(ssOodle));
    EXPECT_TRUE(list.selectedItems().isEmpty());
    // A change made in code is reported too, so the callback receives two entries in total: the
    // box click and this call.
    list.SetSiteChecked(ssCraigslist, false);
    EXPECT_EQ(ticked, (QList<QPair<int, bool>>{{ssOodle, true}, {ssCraigslist, false}}));
    SaveScreenshot(list, QStringLiteral("SitesList"));

    // A refill with every site unticked clears all ticks without adding to the two recorded
    // reports.
    list.Fill([](TSiteSearchEnum) { return false; });
    EXPECT_FALSE(list.AnySiteTicked());
    EXPECT_EQ(ticked.size(), 2);
}
