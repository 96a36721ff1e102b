// The "More Options" grid off-screen over a search's real options: each kind of option edited
// through the grid's own editors and stored, the checks that refuse a value with a warning, the
// cells that show "undefined", the LostMyDoggie lists that follow the pet type, the headings, and the
// values as the store gives them back.
#include "CriteriaTestSupport.h"
#include "uProp.h"
#include "uSearchOptionsGrid.h"
#include "uSiteOptionsTable.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace criteriatest;

namespace {

// Fixture that shows a grid over a fresh search. The search's options are offered for housing,
// community and personals on four sites, so every test starts from the same rows. Each helper
// drives the grid's own editors and waits on the event loop, as a user's clicks would.
class SearchOptionsGridGui : public ::testing::Test {
protected:
    // The recording hooks are installed before anything renders, so every message the grid shows
    // can later be read back with Take. The grid is sized and shown before any test runs because
    // the cell editors are opened on a visible view.
    void SetUp() override {
        fHooks = std::make_shared<TRecordingHooks>();
        SetUiHooks(fHooks);
        fSearch = fWorld.NewSearch();
        Offer(fSearch, ocHousing | ocCommunity | ocPersonals,
              {ssCraigslist, ssLostMyDoggie, ssFoundAndLostPets, ssClassifiedAds});
        fGrid.resize(360, 560);
        fGrid.show();
    }
    // The container's value list editor is cleared under the search's lock so that the container
    // holds no pointer to fGrid, which is destroyed with the fixture.
    void TearDown() override {
        {
            const TVLock lock(fSearch->CriticalSection());
            fSearch->PropertyContainer().SetValueListEditor(nullptr);
        }
        // The hooks are unset so that later tests do not record into this fixture's object.
        SetUiHooks(nullptr);
    }

    // Replaces the options a search offers. The fill callback builds the properties from the given
    // categories and sites, the grid becomes the container's value list editor, and Render then
    // fills the grid's rows. Calling it again, as the pet-site test does, rebuilds the rows for
    // the new conditions.
    void Offer(const TSearchPtr& aSearch, int aCategories, std::initializer_list<TSiteSearchEnum> aSites) {
        TOptionConditions conditions;
        conditions.Categories = aCategories;
        for (TSiteSearchEnum site : aSites) {
            // Sites is indexed by the enum's value; at() throws rather than writing outside the
            // array.
            conditions.Sites.at(static_cast<std::size_t>(site)) = true;
        }
        const TVLock lock(aSearch->CriticalSection());
        TPropertyContainer& container = aSearch->PropertyContainer();
        // The conditions are captured by value because the local copy is gone before the container
        // calls the callback again.
        container.SetOnFillWithProperties([conditions](TPropertyContainer& aContainer) {
            FillSearchProperties(aContainer, conditions, nullptr, {});
        });
        container.SetValueListEditor(&fGrid);
        fGrid.SetSearch(aSearch.get());
        container.Render();
    }

    // Looks up a property by its key. A key the container lacks fails the current test, and the
    // message names the key.
    TProp& Prop(const char* aKey) const {
        TProp* prop = fSearch->PropertyContainer().GetPropByName(QString::fromLatin1(aKey));
        EXPECT_NE(prop, nullptr) << aKey;
        return *prop;
    }
    // Column 1 is the value column, the one headed "Value"; column 0 holds the option name.
    QModelIndex ValueCell(const char* aKey) const {
        return fGrid.Model().index(fGrid.Model().RowOfKey(QString::fromLatin1(aKey)), 1);
    }
    // The editor of the value cell, opened as a click opens it.
    QWidget* OpenEditor(const char* aKey) {
        const QModelIndex cell = ValueCell(aKey);
        fGrid.setCurrentIndex(cell);
        // A cell whose editor is already open keeps that editor instead of opening a second one.
        if (fGrid.indexWidget(cell) == nullptr) {
            fGrid.edit(cell);
        }
        // Processing events lets the editor appear and take focus before it is returned.
        QApplication::processEvents();
        return fGrid.indexWidget(cell);
    }
    // Types into the value cell's line editor and presses Enter, as the user does.
    void Type(const char* aKey, const QString& aText) {
        auto* editor = qobject_cast<QLineEdit*>(OpenEditor(aKey));
        ASSERT_NE(editor, nullptr) << aKey;
        // Selecting all first makes the typed text replace the old value, so typing "forty" over
        // "40" gives "forty" and not "40forty".
        editor->selectAll();
        QTest::keyClicks(editor, aText);
        // Return commits the edit, and the grid's checks run at this point.
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Opens the cell's drop-down and picks aText.
    QStringList Pick(const char* aKey, const QString& aText) {
        auto* combo = qobject_cast<QComboBox*>(OpenEditor(aKey));
        EXPECT_NE(combo, nullptr) << aKey;
        if (combo == nullptr) {
            return {};
        }
        QStringList offered;
        for (int i = 0; i < combo->count(); ++i) {
            offered << combo->itemText(i);
        }
        combo->setCurrentIndex(combo->findText(aText));
        QTest::keyClick(combo, Qt::Key_Return);
        QApplication::processEvents();
        return offered;
    }
    // Collects the messages the hooks recorded, taking them repeatedly until at least one has
    // arrived. The checks for refused values can run only after that.
    QStringList WaitForShown() {
        QStringList shown;
        WaitFor([&] {
            shown += fHooks->Take();
            return !shown.isEmpty();
        });
        return shown;
    }

    TCriteriaWorld fWorld;
    std::shared_ptr<TRecordingHooks> fHooks;
    TSearchOptionsGrid fGrid;
    TSearchPtr fSearch;
};

TEST_F(SearchOptionsGridGui, EveryKindOfOptionIsEditedAndStored) {
    EXPECT_EQ(fGrid.Model().headerData(0, Qt::Horizontal, Qt::DisplayRole), "Option Name");
    EXPECT_EQ(fGrid.Model().headerData(1, Qt::Horizontal, Qt::DisplayRole), "Value");
    // A cell whose value is undefined is drawn in gray.
    EXPECT_EQ(fGrid.Model().data(ValueCell("age_min"), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));

    Type("age_min", QStringLiteral("21"));
    EXPECT_EQ(Prop("age_min").AsInteger(), 21);
    EXPECT_EQ(fGrid.CellText(QStringLiteral("age_min")), "21");
    // Once the cell holds a real value, no foreground colour is set, so the default one is used.
    EXPECT_FALSE(fGrid.Model().data(ValueCell("age_min"), Qt::ForegroundRole).isValid());

    Type("price_min", QStringLiteral("99.5"));
    EXPECT_EQ(Prop("price_min").AsDouble(), 99.5);

    Pick("cats", QStringLiteral("yes"));
    EXPECT_TRUE(Prop("cats").AsBoolean());
    EXPECT_EQ(fGrid.CellText(QStringLiteral("cats")), "yes");
    const QStringList bedrooms = Pick("bedrooms", QStringLiteral("3+"));
    // The bedrooms list offers nine entries.
    EXPECT_EQ(bedrooms.size(), 9);
    EXPECT_EQ(Prop("bedrooms").AsString(), "3+");
    // The text shown, "3+", differs from the stored value "3".
    EXPECT_EQ(Prop("bedrooms").Value(), "3");
    Pick("foundandlostpets_state", QStringLiteral("Ohio"));
    // Picking the state's name stores that state's internal id.
    EXPECT_EQ(dynamic_cast<TPickProp&>(Prop("foundandlostpets_state")).InternalValue(), "35");

    // Text through the editor behind the ellipsis button.
    TModalAnswerer answer([](QWidget& aDialog) {
        aDialog.findChild<QPlainTextEdit*>(QStringLiteral("memoValue"))
            ->setPlainText(QStringLiteral("carbon frame"));
        static_cast<QDialog&>(aDialog).accept();
    });
    auto* editor = qobject_cast<QLineEdit*>(OpenEditor("classifiedads_keywords"));
    ASSERT_NE(editor, nullptr);
    QAction* more = editor->findChild<QAction*>(QStringLiteral("actEditValue"));
    ASSERT_NE(more, nullptr);
    more->trigger();
    // The wait checks both the answer count and the stored value, because the dialog is answered
    // and the value committed only once the event loop runs.
    ASSERT_TRUE(WaitFor(
        [&] { return answer.Answered() == 1 && Prop("classifiedads_keywords").AsString() != "undefined"; }));
    EXPECT_EQ(Prop("classifiedads_keywords").AsString(), "carbon frame");
    // A value accepted through the dialog raises no message.
    EXPECT_TRUE(fHooks->Take().isEmpty());

    // The store gives every value back, with its group and the chosen list index.
    fSearch->SaveToDB();
    const qint32 id = fSearch->ID();
    fWorld.ReopenStore();
    const TSearchPtr loaded = TSearch::Create(fWorld.fServices, id);
    const TVLock lock(loaded->CriticalSection());
    const TPropertyContainer& container = loaded->PropertyContainer();
    EXPECT_EQ(container.GetPropByName(QStringLiteral("age_min"))->AsInteger(), 21);
    EXPECT_EQ(container.GetPropByName(QStringLiteral("price_min"))->AsDouble(), 99.5);
    EXPECT_TRUE(container.GetPropByName(QStringLiteral("cats"))->AsBoolean());
    EXPECT_EQ(container.GetPropByName(QStringLiteral("bedrooms"))->Value(), "3");
    // The group name is kept exactly as spelled here.
    EXPECT_EQ(container.GetPropByName(QStringLiteral("foundandlostpets_state"))->Category(),
              "FoundAndLstPets");
    EXPECT_EQ(container.GetPropByName(QStringLiteral("foundandlostpets_state"))->AsString(), "Ohio");
    EXPECT_EQ(container.GetPropByName(QStringLiteral("classifiedads_keywords"))->AsString(), "carbon frame");
}

TEST_F(SearchOptionsGridGui, RefusedValuesWarnAndKeepTheStoredOne) {
    Type("age_max", QStringLiteral("40"));
    Type("age_max", QStringLiteral("forty"));
    // Exactly one message is shown for the refused text, and the value 40 typed before it stays.
    const QStringList refused = WaitForShown();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.first().startsWith(QStringLiteral("warning: "))) << refused.first().toStdString();
    EXPECT_EQ(Prop("age_max").AsInteger(), 40);
    EXPECT_EQ(fGrid.CellText(QStringLiteral("age_max")), "40");

    // A minimum above the maximum is refused whichever of the two is typed; 0 means no limit.
    EXPECT_TRUE(fGrid.CommitValue(QStringLiteral("price_min"), QStringLiteral("800")));
    // A maximum of 500 below the stored minimum of 800 is refused. The maximum keeps 0, which
    // shows as "undefined".
    Type("price_max", QStringLiteral("500"));
    EXPECT_EQ(WaitForShown(), QStringList{"warning: " + TSearchOptionsGrid::kPriceWarning});
    EXPECT_EQ(Prop("price_max").AsDouble(), 0);
    EXPECT_EQ(fGrid.CellText(QStringLiteral("price_max")), "undefined");
    // A maximum of 0 means no limit, so it is accepted; 1200 is then above the minimum of 800 and
    // is stored.
    Type("price_max", QStringLiteral("0"));
    Type("price_max", QStringLiteral("1200"));
    EXPECT_EQ(Prop("price_max").AsDouble(), 1200);
    // The check also runs when the minimum is the value typed: 1500 is above the maximum of 1200,
    // so 800 stays.
    EXPECT_FALSE(fGrid.CommitValue(QStringLiteral("price_min"), QStringLiteral("1500")));
    EXPECT_EQ(WaitForShown(), QStringList{"warning: " + TSearchOptionsGrid::kPriceWarning});
    EXPECT_EQ(Prop("price_min").AsDouble(), 800);
    // A typed text that is no number is no price conflict: the property's own rule answers.
    EXPECT_FALSE(fGrid.CommitValue(QStringLiteral("price_min"), QStringLiteral("cheap")));
    const QStringList notNumber = WaitForShown();
    ASSERT_EQ(notNumber.size(), 1);
    EXPECT_NE(notNumber.first(), "warning: " + TSearchOptionsGrid::kPriceWarning);
}

TEST_F(SearchOptionsGridGui, UndefinedCellsEmptyForTypingAndComeBack) {
    const int ageMin = fGrid.Model().RowOfKey(QStringLiteral("age_min"));
    const int ageMax = fGrid.Model().RowOfKey(QStringLiteral("age_max"));
    // The current cell shows an empty text in place of "undefined", so typing starts from nothing.
    // Moving the current index away brings "undefined" back.
    fGrid.setCurrentIndex(fGrid.Model().index(ageMin, 1));
    EXPECT_EQ(fGrid.CellText(QStringLiteral("age_min")), "");
    fGrid.setCurrentIndex(fGrid.Model().index(ageMax, 1));
    EXPECT_EQ(fGrid.CellText(QStringLiteral("age_min")), "undefined");
    EXPECT_EQ(fGrid.CellText(QStringLiteral("age_max")), "");
    // Headings and names cannot be selected.
    EXPECT_FALSE(fGrid.SelectValueCell(0) && fGrid.Model().Rows().front().Heading);
    // Name cells lack the selectable flag, so only value cells can be selected.
    EXPECT_EQ(fGrid.Model().flags(fGrid.Model().index(ageMin, 0)) & Qt::ItemIsSelectable, 0);
}

TEST_F(SearchOptionsGridGui, ThePetTypeDecidesBreedsColoursAndSizes) {
    // Choosing a pet type resets breed, colour and size to "All".
    Pick("lostmydoggie_pet_type", QStringLiteral("Cat"));
    for (const char* key : {"lostmydoggie_pet_breed", "lostmydoggie_pet_color", "lostmydoggie_pet_size"}) {
        EXPECT_EQ(fGrid.CellText(QString::fromLatin1(key)), "All") << key;
    }
    const QStringList sizes = Pick("lostmydoggie_pet_size", QStringLiteral("Large"));
    // For a cat the size list holds four entries, and "Large" is stored as id "8".
    EXPECT_EQ(sizes, (QStringList{"All", "Small", "Medium", "Large"}));
    EXPECT_EQ(dynamic_cast<TPickProp&>(Prop("lostmydoggie_pet_size")).InternalValue(), "8");
    const QStringList colours = Pick("lostmydoggie_pet_color", QStringLiteral("Orange"));
    EXPECT_EQ(colours.size(), 10);

    // Another pet type resets the three.
    Pick("lostmydoggie_pet_type", QStringLiteral("Dog"));
    EXPECT_EQ(fGrid.CellText(QStringLiteral("lostmydoggie_pet_size")), "All");
    EXPECT_EQ(Prop("lostmydoggie_pet_size").Value(), Prop("lostmydoggie_pet_size").DefaultValue());
    EXPECT_EQ(Pick("lostmydoggie_pet_size", QStringLiteral("All")).size(), 6);
}

TEST_F(SearchOptionsGridGui, ThePetSitesListsOfferEveryEntry) {
    // Offering the options again replaces the search's conditions with community options on three
    // pet sites, so the rows are rebuilt.
    Offer(fSearch, ocCommunity, {ssLostMyDoggie, ssFidoFinder, ssFoundAndLostPets});
    const auto internal = [this](const char* aKey) {
        return dynamic_cast<TPickProp&>(Prop(aKey)).InternalValue();
    };
    // A colour whose name ends in a blank is chosen like any other.
    const QStringList colours = Pick("fidofinder_color", QStringLiteral("White "));
    ASSERT_EQ(colours.size(), 7);
    EXPECT_EQ(colours.at(5), "White ");
    EXPECT_EQ(internal("fidofinder_color"), "2");
    // Picking from these lists shows no message.
    EXPECT_TRUE(fHooks->Take().isEmpty());
    // Each case gives a key, the entry picked, how many entries the list offers, and the internal
    // value stored for the pick. For city and area, the stored value is the entry's own text.
    const struct {
        const char* Key;
        const char* Choice;
        int Offered;
        const char* Id;
    } cases[] = {
        {"fidofinder_breed", "Yorkshire Terrier", 173, "153"},
        {"foundandlostpets_city", "yukon", 658, "yukon"},
        {"foundandlostpets_area", "yale avenue", 1001, "yale avenue"},
        {"lostmydoggie_pet_breed", "Yorkshire Terrier", 191, "170"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pick(c.Key, QString::fromLatin1(c.Choice)).size(), c.Offered) << c.Key;
        EXPECT_EQ(internal(c.Key), QString::fromLatin1(c.Id)) << c.Key;
        EXPECT_EQ(fGrid.CellText(QString::fromLatin1(c.Key)), QString::fromLatin1(c.Choice)) << c.Key;
    }
    // The grid is scrolled so the colour cell is in the screenshot.
    fGrid.scrollTo(ValueCell("fidofinder_color"));
    SaveScreenshot(fGrid, QStringLiteral("search-options-grid-pets"));
}

TEST_F(SearchOptionsGridGui, GroupsShowAsHeadings) {
    int headings = 0;
    const auto& rows = fGrid.Model().Rows();
    // Every heading row spans both columns and shows its group's description after a leading
    // blank. It is drawn bold on a light blue background and cannot be selected.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].Heading) {
            continue;
        }
        ++headings;
        const QModelIndex cell = fGrid.Model().index(static_cast<int>(i), 0);
        EXPECT_EQ(fGrid.columnSpan(static_cast<int>(i), 0), 2);
        EXPECT_EQ(cell.data(Qt::DisplayRole).toString(), " " + rows[i].KeyDescription);
        EXPECT_TRUE(cell.data(Qt::FontRole).value<QFont>().bold());
        EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(0xA6, 0xCA, 0xF0));
        EXPECT_EQ(fGrid.Model().flags(cell) & Qt::ItemIsSelectable, 0);
    }
    // Craigslist, ClassifiedAds, FoundAndLstPets, LostMyDoggie: the general options come first
    // without a heading.
    EXPECT_EQ(headings, 4);
    // The first row is an option, not a heading.
    EXPECT_FALSE(rows.front().Heading);
    // The grid is scrolled so the ClassifiedAds group starts at the top of the screenshot.
    fGrid.scrollTo(fGrid.Model().index(fGrid.Model().RowOfKey(QStringLiteral("classifiedads_keywords")), 0),
                   QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    SaveScreenshot(fGrid, QStringLiteral("search-options-grid"));
}

} // namespace
