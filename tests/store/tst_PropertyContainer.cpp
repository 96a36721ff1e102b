/*
 * Tests typed properties, the container that holds them, and how they are stored in an objects
 * store. TProp::CreateProp picks a class from a type code. SetValue parses typed text, returns
 * whether it was taken and fills a message, while AsString and the typed readers show or convert
 * the stored value. TPropertyContainer finds props by name, calls its fill callback on each Render
 * and passes sorted rows to an IPropertyEditor. SaveToDB and LoadFromDB map a container onto
 * objects under a search object, and the fixture gives every test a fresh copy of the template
 * store.
 */
#include "StoreTestSupport.h"
#include "uExceptions.h"
#include "uObjectsStorage.h"
#include "uPropertyContainer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Returns the message of an Exception thrown by aAction, or the marker "<no exception>" when
// aAction returns normally. Other exception types pass through.
QString ExceptionText(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

// The options an option table defines, one of every kind.
void FillEveryKind(TPropertyContainer& aContainer) {
    bool there = false;
    aContainer.AddProp(QString(), QStringLiteral("price_min"), there, {QStringLiteral("0=undefined")}, {},
                       ptDouble, QStringLiteral("Price Min"));
    aContainer.AddProp(QStringLiteral("Craigslist"), QStringLiteral("craigslist_rss"), there, {},
                       {QStringLiteral("undefined"), QStringLiteral("yes"), QStringLiteral("no")}, ptPickList,
                       QStringLiteral("Process RSS feeds"));
    aContainer.AddProp(QStringLiteral("Jobs"), QStringLiteral("telecommute"), there,
                       {QStringLiteral("no=undefined")}, {}, ptBoolean, QStringLiteral("Telecommute"));
    aContainer.AddProp(QString(), QStringLiteral("age_min"), there, {QStringLiteral("0=undefined")}, {},
                       ptInteger, QStringLiteral("Age Min"));
    aContainer.AddProp(QStringLiteral("ClassifiedAds"), QStringLiteral("classifiedads_keywords"), there,
                       {QStringLiteral("=undefined")}, {}, ptString, QStringLiteral("Keywords"));
    // "Large" has no "=" part. The stored-form test shows that such options are written with a
    // trailing "=".
    aContainer.AddProp(QStringLiteral("TabbyTracker"), QStringLiteral("tabbytracker_size"), there, {},
                       {QStringLiteral("All=0"), QStringLiteral("Small=1"), QStringLiteral("Large")},
                       ptPickList, QStringLiteral("4. Size"));
}

// Holds everything SaveToDB must bring back. The defaulted operator== compares field by field, and
// Options stays empty for props that are not pick lists.
struct TPropSnapshot {
    QString Name, Caption, Value, Category;
    int Type;
    QStringList Modified, Options;
    bool operator==(const TPropSnapshot&) const = default;
};

// Follows the order of Props(), so comparing snapshots also checks that loading keeps the saved
// order.
std::vector<TPropSnapshot> Snapshot(const TPropertyContainer& aContainer) {
    std::vector<TPropSnapshot> result;
    for (const auto& prop : aContainer.Props()) {
        // Boolean props also pass this cast, as the AddFindAndDelete test shows, so their yes and
        // no options are compared too.
        const auto* pick = dynamic_cast<const TPickProp*>(prop.get());
        result.push_back({prop->Name(), prop->Caption(), prop->Value(), prop->Category(), prop->PropType(),
                          prop->ModifiedValues(), pick ? pick->Options() : QStringList()});
    }
    return result;
}

// Records what the container sends to the editor: the rows of the last fill, how often the grid
// was cleared and which row was selected.
class TRecordingEditor : public IPropertyEditor {
public:
    void ClearRows() override {
        fRows.clear();
        ++fClears;
    }
    void AddRow(const TPropertyRow& aRow) override { fRows.push_back(aRow); }
    // Index of the last row added, or -1 if no row was added before the call.
    void SelectLastValueCell() override { fSelected = static_cast<int>(fRows.size()) - 1; }

    std::vector<TPropertyRow> fRows;
    int fClears = 0;
    // Stays -1 until SelectLastValueCell is called, so a test can tell whether it ran.
    int fSelected = -1;
};

class PropertyContainerStore : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(fDir.isValid());
        fPath = fDir.filePath(QStringLiteral("store.cur"));
        // Each test works on its own copy of the template, so saves in one test cannot reach
        // another.
        storetest::CopyTemplateStore(fPath);
        fStore = std::make_unique<TObjectsStorage>(fPath);
        // The id of this search object is the owner passed to SaveToDB.
        fSearchId = fStore->AddObject(QStringLiteral("search"), -1, QString(), true);
    }
    // Dereferences the lookup result, so it may be called only after SaveToDB has created the
    // container under fSearchId.
    qint32 ContainerId() {
        return fStore->GetObject(TPropertyContainer::ContainerObjectType(), fSearchId)->ID();
    }

    QTemporaryDir fDir;
    QString fPath;
    std::unique_ptr<TObjectsStorage> fStore;
    qint32 fSearchId = 0;
};
} // namespace

TEST(Prop, EachTypeMakesItsClassWithItsInitialValue) {
    const struct {
        int type;
        const char* className;
        const char* initial;
        TPropEditStyle style;
    } cases[] = {
        {ptInteger, "TIntegerProp", "0", TPropEditStyle::esEllipsis},
        {ptDouble, "TDoubleProp", "0", TPropEditStyle::esEllipsis},
        {ptString, "TStringProp", "", TPropEditStyle::esEllipsis},
        {ptBoolean, "TBooleanProp", "1", TPropEditStyle::esPickList},
        {ptPickList, "TPickProp", "0", TPropEditStyle::esPickList},
    };
    for (const auto& c : cases) {
        // Created with no name or options, each prop starts at its class default. A Boolean, for
        // example, starts at "1", which the SetValue table shows as "no".
        const auto prop = TProp::CreateProp(c.type);
        EXPECT_EQ(prop->ClassName(), QString::fromLatin1(c.className));
        EXPECT_EQ(prop->PropType(), c.type);
        EXPECT_EQ(prop->Value(), QString::fromLatin1(c.initial)) << c.className;
        EXPECT_EQ(prop->DefaultValue(), prop->Value()) << c.className;
        EXPECT_EQ(prop->EditStyle(), c.style) << c.className;
    }
    // ptComplex is refused in the same way as out-of-range codes; the loading test shows that its
    // code is 5.
    for (const int type : {int(ptComplex), -1, 9}) {
        EXPECT_EQ(ExceptionText([type] { TProp::CreateProp(type); }),
                  QStringLiteral("Invalid prop type: ") + QString::number(type));
    }
}

TEST(Prop, SetValueRulesAndMessages) {
    const QStringList none;
    // Each row gives the type, substitutes as "stored=shown", pick options, the typed input,
    // whether it is taken, the value stored, the refusal message and the shown text. For Booleans
    // "yes" is index 0 and "no" is index 1, so "YES" stores "0". A refused input keeps the
    // previous value: "villa" leaves "0", shown as "any". "99999999999" is made of digits, yet it
    // is refused as an integer.
    const struct {
        int type;
        QStringList modified;
        QStringList pickList;
        const char* input;
        bool taken;
        const char* value; // stored after the call
        const char* message;
        const char* shown;
    } cases[] = {
        // Boolean without a pick list: yes/no, starting at "no".
        {ptBoolean, none, none, "YES", true, "0", "", "yes"},
        {ptBoolean, none, none, "maybe", false, "1", "\"maybe\" is not a value from the drop-down list.",
         "no"},
        {ptBoolean, {"no=undefined"}, none, "Undefined", true, "1", "", "undefined"},
        // Integer with a display substitute.
        {ptInteger, {"0=undefined"}, none, "Undefined", true, "0", "", "undefined"},
        {ptInteger, {"0=undefined"}, none, "  ", true, "0", "", "undefined"},
        {ptInteger, {"0=undefined"}, none, " 42 ", true, "42", "", "42"},
        {ptInteger, none, none, "-7", true, "-7", "", "-7"},
        {ptInteger, none, none, "abc", false, "0", "\"abc\" is not a valid integer value.", "0"},
        {ptInteger, none, none, "4.5", false, "0", "\"4.5\" is not a valid integer value.", "0"},
        {ptInteger, none, none, "99999999999", false, "0", "\"99999999999\" is not a valid integer value.",
         "0"},
        // Floating point: either separator, written with ".".
        {ptDouble, {"0=undefined"}, none, "2,5", true, "2.5", "", "2.5"},
        {ptDouble, none, none, "1500", true, "1500", "", "1500"},
        {ptDouble, none, none, "cheap", false, "0", "\"cheap\" is not a valid floating point value.", "0"},
        // Text: taken as typed (trimmed), a shown text turned back.
        {ptString, {"=undefined"}, none, "UNDEFINED", true, "", "", "undefined"},
        {ptString, {"=undefined"}, none, "  red bike ", true, "red bike", "", "red bike"},
        // Pick list: the index of the option whose name matches, any case.
        {ptPickList, none, {"any=0", "apartment=1", "house"}, "APARTMENT", true, "1", "", "apartment"},
        {ptPickList, none, {"any=0", "apartment=1", "house"}, "house", true, "2", "", "house"},
        {ptPickList,
         none,
         {"any=0", "apartment=1"},
         "villa",
         false,
         "0",
         "\"villa\" is not a value from the drop-down list.",
         "any"},
    };
    for (const auto& c : cases) {
        auto prop = TProp::CreateProp(QStringLiteral("cat"), QStringLiteral("key"), c.modified, c.pickList,
                                      c.type, QStringLiteral("Caption"));
        // Preset so the test can see that a taken value clears the message rather than leaving it
        // alone.
        QString message = QStringLiteral("left over");
        EXPECT_EQ(prop->SetValue(QString::fromLatin1(c.input), message), c.taken) << c.input;
        EXPECT_EQ(prop->Value(), QString::fromLatin1(c.value)) << c.input;
        EXPECT_EQ(message, c.taken ? QString() : QString::fromLatin1(c.message)) << c.input;
        EXPECT_EQ(prop->AsString(), QString::fromLatin1(c.shown)) << c.input;
        // ToString gives the same text as AsString for every case in the table.
        EXPECT_EQ(prop->ToString(), prop->AsString());
    }
}

TEST(Prop, TypedReadsAndTheOperationsAClassDoesNotProvide) {
    QString message;
    auto boolean =
        TProp::CreateProp(QString(), QStringLiteral("cats"), {}, {}, ptBoolean, QStringLiteral("Cats"));
    EXPECT_FALSE(boolean->AsBoolean());
    ASSERT_TRUE(boolean->SetValue(QStringLiteral("Yes"), message));
    EXPECT_TRUE(boolean->AsBoolean());

    auto number = TProp::CreateProp(QString(), QStringLiteral("price_min"), {}, {}, ptDouble, QString());
    const struct {
        const char* text;
        qint32 integer;
    } roundings[] = {{"2.5", 2}, {"3.5", 4}, {"2,6", 3}, {"-0.5", 0}};
    for (const auto& r : roundings) {
        ASSERT_TRUE(number->SetValue(QString::fromLatin1(r.text), message));
        EXPECT_EQ(number->AsInteger(), r.integer) << r.text;
    }
    // The last value set in the loop was -0.5.
    EXPECT_DOUBLE_EQ(number->AsDouble(), -0.5);

    auto integer = TProp::CreateProp(QString(), QStringLiteral("age_min"), {}, {}, ptInteger, QString());
    ASSERT_TRUE(integer->SetValue(QStringLiteral("30"), message));
    EXPECT_EQ(integer->AsInteger(), 30);

    auto text = TProp::CreateProp(QString(), QStringLiteral("kw"), {}, {}, ptString, QString());
    auto pick =
        TProp::CreateProp(QString(), QStringLiteral("pl"), {}, {QStringLiteral("a")}, ptPickList, QString());
    // Each message names the class and the missing method; the first entry shows in full that the
    // property name follows.
    const struct {
        std::function<void()> call;
        const char* needle;
    } missing[] = {
        {[&] { text->AsInteger(); }, "TStringProp does not provide AsInteger (property \"kw\")."},
        {[&] { text->AsBoolean(); }, "TStringProp does not provide AsBoolean"},
        {[&] { integer->AsDouble(); }, "TIntegerProp does not provide AsDouble"},
        {[&] { number->AsBoolean(); }, "TDoubleProp does not provide AsBoolean"},
        {[&] { pick->AsInteger(); }, "TPickProp does not provide AsInteger"},
        {[&] { boolean->AsDouble(); }, "TBooleanProp does not provide AsDouble"},
    };
    for (const auto& m : missing) {
        // ExceptionText runs the call a second time only to print the message when the check
        // fails.
        EXPECT_TRUE(ExceptionText(m.call).contains(QString::fromLatin1(m.needle)))
            << m.needle << " / " << ExceptionText(m.call).toStdString();
    }
}

TEST(Prop, PickListsShowNamesThroughTheirSubstitutes) {
    auto prop = TProp::CreateProp(QStringLiteral("g"), QStringLiteral("sex"), {QStringLiteral("Male=man")},
                                  {QStringLiteral("All=0"), QStringLiteral("Male"), QStringLiteral("=x")},
                                  ptPickList, QString());
    auto* pick = dynamic_cast<TPickProp*>(prop.get());
    ASSERT_NE(pick, nullptr);
    // Options without an explicit value get an empty one, so "Male" becomes "Male=".
    EXPECT_EQ(pick->Options(), (QStringList{"All=0", "Male=", "=x"}));
    QStringList list{QStringLiteral("stale")};
    // The list is replaced rather than appended to, so "stale" is gone. The Male option is shown
    // through its substitute "man", while "=x" is shown whole.
    pick->GetPickList(list);
    EXPECT_EQ(list, (QStringList{"All", "man", "=x"}));
    // This is the selected option's text after "=", here "0" for "All=0".
    EXPECT_EQ(pick->InternalValue(), "0");
    QString message;
    // Typing the substitute "man" selects index 1, whose option "Male=" has an empty internal
    // value.
    ASSERT_TRUE(pick->SetValue(QStringLiteral("man"), message)); // the shown text is turned back
    EXPECT_EQ(pick->Value(), "1");
    EXPECT_EQ(pick->AsString(), "man");
    EXPECT_EQ(pick->InternalValue(), QString());

    auto text = TProp::CreateProp(QString(), QStringLiteral("kw"), {}, {QStringLiteral("ignored")}, ptString,
                                  QString());
    // A prop that is not a pick list returns an empty list, even when options were given.
    text->GetPickList(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(PropertyContainer, AddFindAndDelete) {
    TPropertyContainer container;
    bool there = true;
    // AddProp sets there to false when it makes a new prop.
    TProp* first = container.AddProp(QStringLiteral("Jobs"), QStringLiteral("contract"), there, {}, {},
                                     ptBoolean, QStringLiteral("Contract"));
    EXPECT_FALSE(there);
    QString message;
    ASSERT_TRUE(first->SetValue(QStringLiteral("yes"), message));
    // Adding the same name again returns the existing prop unchanged, with its first caption,
    // category, value and options. The new arguments are ignored.
    TProp* again =
        container.AddProp(QStringLiteral("Other"), QStringLiteral("contract"), there, {QStringLiteral("a=b")},
                          {QStringLiteral("x")}, ptInteger, QStringLiteral("Changed"));
    EXPECT_TRUE(there);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->Caption(), "Contract");
    EXPECT_EQ(again->Category(), "Jobs");
    // "yes" was stored as index "0".
    EXPECT_EQ(again->Value(), "0");
    EXPECT_EQ(dynamic_cast<TPickProp*>(again)->Options(), (QStringList{"yes=", "no="}));
    // Lookup is by name, not by caption.
    EXPECT_EQ(container.GetPropByName(QStringLiteral("Contract")), nullptr);

    // An invalid type throws, and nothing is added.
    EXPECT_THROW(container.AddProp(QString(), QStringLiteral("bad"), there, {}, {}, -1, QString()),
                 Exception);
    EXPECT_EQ(container.Count(), 1);

    container.AddProp(QStringLiteral("Jobs"), QStringLiteral("internship"), there, {}, {}, ptBoolean,
                      QString());
    container.AddProp(QStringLiteral("jobs"), QStringLiteral("part_time"), there, {}, {}, ptBoolean,
                      QString());
    container.AddProp(QString(), QStringLiteral("age_min"), there, {}, {}, ptInteger, QString());
    // Category matching is case-sensitive. "Jobs" removes contract and internship, which leaves
    // part_time in "jobs" and age_min: two props.
    container.DeletePropCategory(QStringLiteral("Jobs"));
    EXPECT_EQ(container.Count(), 2);
    // Name matching is case-sensitive as well, so "AGE_MIN" removes nothing.
    container.DeleteProp(QStringLiteral("AGE_MIN"));
    EXPECT_EQ(container.Count(), 2);
    container.DeleteProp(QStringLiteral("age_min"));
    ASSERT_EQ(container.Count(), 1);
    EXPECT_EQ(container.Props().front()->Name(), "part_time");
}

TEST(PropertyContainer, RenderSortsByCategoryThenCaptionWithHeadings) {
    TPropertyContainer container;
    TRecordingEditor editor;
    int fills = 0;
    container.SetOnFillWithProperties([&fills](TPropertyContainer& aContainer) {
        ++fills;
        FillEveryKind(aContainer);
    });
    // Without an editor, Render returns before it calls the fill callback.
    container.Render(); // no editor: nothing happens, not even the fill
    EXPECT_EQ(fills, 0);
    container.SetValueListEditor(&editor);
    container.Render();
    EXPECT_EQ(fills, 1);
    QStringList shown;
    for (const TPropertyRow& row : editor.fRows) {
        // Heading rows appear as "[category]" and value rows as "name=shown value".
        shown << (row.Heading ? QStringLiteral("[%1]").arg(row.Key) : row.Key + QLatin1Char('=') + row.Value);
    }
    // The empty category first and without a heading; within a category by caption.
    EXPECT_EQ(shown,
              (QStringList{"age_min=undefined", "price_min=undefined", "[ClassifiedAds]",
                           "classifiedads_keywords=undefined", "[Craigslist]", "craigslist_rss=undefined",
                           "[Jobs]", "telecommute=undefined", "[TabbyTracker]", "tabbytracker_size=All"}));
    // After all rows are added, the last row is selected.
    EXPECT_EQ(editor.fSelected, static_cast<int>(editor.fRows.size()) - 1);
    // Index 5 follows age_min, price_min, [ClassifiedAds], its keywords prop and [Craigslist]. The
    // caption goes to KeyDescription.
    const TPropertyRow& rss = editor.fRows[5];
    EXPECT_EQ(rss.KeyDescription, "Process RSS feeds");
    EXPECT_EQ(rss.EditStyle, TPropEditStyle::esPickList);
    EXPECT_EQ(rss.Prop, container.GetPropByName(QStringLiteral("craigslist_rss")));
    // Heading rows carry no prop.
    EXPECT_EQ(editor.fRows[2].Prop, nullptr);
    // Integer props use the ellipsis edit style.
    EXPECT_EQ(editor.fRows[0].EditStyle, TPropEditStyle::esEllipsis);

    // An empty container only clears the grid.
    container.SetOnFillWithProperties([](TPropertyContainer& aContainer) {
        // Removes the props that have no category; the loop removes the rest, so the container is
        // empty when the rows are built.
        aContainer.DeletePropCategory(QString());
        for (const char* category : {"ClassifiedAds", "Craigslist", "Jobs", "TabbyTracker"}) {
            aContainer.DeletePropCategory(QString::fromLatin1(category));
        }
    });
    // A sentinel that shows SelectLastValueCell is not called when there are no rows.
    editor.fSelected = -7;
    container.Render();
    EXPECT_TRUE(editor.fRows.empty());
    // Each Render with an editor clears once, so the empty fill still clears the grid.
    EXPECT_EQ(editor.fClears, 2);
    EXPECT_EQ(editor.fSelected, -7);
}

TEST_F(PropertyContainerStore, SaveAndLoadKeepEveryTypeInOrderWithItsValues) {
    TPropertyContainer saved;
    FillEveryKind(saved);
    QString message;
    // "99,5" is read with a comma and stored as 99.5.
    ASSERT_TRUE(saved.GetPropByName(QStringLiteral("price_min"))->SetValue(QStringLiteral("99,5"), message));
    ASSERT_TRUE(
        saved.GetPropByName(QStringLiteral("craigslist_rss"))->SetValue(QStringLiteral("yes"), message));
    ASSERT_TRUE(saved.GetPropByName(QStringLiteral("telecommute"))->SetValue(QStringLiteral("yes"), message));
    ASSERT_TRUE(saved.GetPropByName(QStringLiteral("age_min"))->SetValue(QStringLiteral("21"), message));
    // Quotes and an apostrophe must survive the round trip unchanged.
    ASSERT_TRUE(saved.GetPropByName(QStringLiteral("classifiedads_keywords"))
                    ->SetValue(QStringLiteral("it's \"mint\""), message));
    saved.SaveToDB(*fStore, fSearchId);
    // Saving again replaces the stored properties rather than adding to them.
    saved.SaveToDB(*fStore, fSearchId);
    // After two saves there is still one container object and six prop objects under it.
    EXPECT_EQ(fStore->GetObjects(QStringLiteral("property_container"), fSearchId).size(), 1u);
    EXPECT_EQ(fStore->GetObjects(QStringLiteral("prop"), ContainerId()).size(), 6u);

    // A fresh connection reads the same.
    fStore.reset();
    // The old storage is destroyed before a new one opens the same file, so the values are read
    // through a new connection.
    fStore = std::make_unique<TObjectsStorage>(fPath);
    TPropertyContainer loaded;
    loaded.LoadFromDB(*fStore, ContainerId());
    EXPECT_EQ(Snapshot(loaded), Snapshot(saved));
    EXPECT_EQ(loaded.GetPropByName(QStringLiteral("price_min"))->AsDouble(), 99.5);
    EXPECT_TRUE(loaded.GetPropByName(QStringLiteral("telecommute"))->AsBoolean());
    EXPECT_EQ(loaded.GetPropByName(QStringLiteral("classifiedads_keywords"))->AsString(), "it's \"mint\"");
    // "All=0" is selected by default, so its internal value is "0".
    EXPECT_EQ(
        dynamic_cast<TPickProp*>(loaded.GetPropByName(QStringLiteral("tabbytracker_size")))->InternalValue(),
        "0");
    // The loaded properties keep their classes' defaults.
    EXPECT_EQ(loaded.GetPropByName(QStringLiteral("telecommute"))->DefaultValue(), "1");
}

TEST_F(PropertyContainerStore, StoredFormIsTheSixPropsInOrderAndOneOptionObjectPerLine) {
    TPropertyContainer saved;
    bool there = false;
    saved.AddProp(QStringLiteral("G"), QStringLiteral("size"), there,
                  {QStringLiteral("0=undefined"), QStringLiteral("1=one")},
                  {QStringLiteral("All=0"), QStringLiteral("Small")}, ptPickList, QStringLiteral("Size"));
    saved.SaveToDB(*fStore, fSearchId);
    const auto props = fStore->GetObjects(QStringLiteral("prop"), ContainerId());
    ASSERT_EQ(props.size(), 1u);
    const qint32 propId = props.front()->ID();
    // Reads the raw props rows of the single prop in insertion order.
    auto query = fStore->SQLLiteDB().Prepare(
        QStringLiteral("SELECT name, value FROM props WHERE object_id = ?1 ORDER BY id"));
    query.BindInt(1, propId);
    QStringList rows;
    while (query.Step()) {
        rows << query.ColumnText(0) + QLatin1Char('=') + query.ColumnText(1);
    }
    // The six rows come in this order. modified_values joins its lines with CRLF and ends each
    // line with one, and prop_type 4 is the code of ptPickList.
    EXPECT_EQ(rows, (QStringList{"name=size", "caption=Size", "value=0", "prop_type=4",
                                 "modified_values=0=undefined\r\n1=one\r\n", "category=G"}));
    const auto options = fStore->GetObjects(QStringLiteral("options"), propId);
    ASSERT_EQ(options.size(), 1u);
    QStringList data;
    // Each option is its own "option" object under the single "options" object, in list order.
    // "Small" is stored as "Small=".
    for (const auto& option : fStore->GetObjects(QStringLiteral("option"), options.front()->ID())) {
        data << option->Data();
    }
    EXPECT_EQ(data, (QStringList{"All=0", "Small="}));
}

TEST_F(PropertyContainerStore, LoadingSkipsUntypedPropsAndRefusesUnknownTypesWhole) {
    // The container is built by hand to store props that SaveToDB would not write.
    const qint32 containerId =
        fStore->AddObject(QStringLiteral("property_container"), fSearchId, QString(), false);
    // Creates a prop object with name and value rows, and adds a prop_type row only when aType is
    // given.
    const auto addProp = [&](const QString& aName, std::optional<qint32> aType, const QString& aValue) {
        const qint32 id = fStore->AddObject(QStringLiteral("prop"), containerId, QString(), true);
        fStore->SetObjectProp(id, QStringLiteral("name"), aName);
        fStore->SetObjectProp(id, QStringLiteral("value"), aValue);
        if (aType) {
            fStore->SetObjectProp(id, QStringLiteral("prop_type"), *aType);
        }
        return id;
    };
    addProp(QStringLiteral("untyped"), std::nullopt, QStringLiteral("x"));
    addProp(QStringLiteral("negative"), qint32(ptPickList), QStringLiteral("-1"));
    addProp(QStringLiteral("past_end"), qint32(ptPickList), QStringLiteral("5"));
    addProp(QStringLiteral("flag"), qint32(ptBoolean), QStringLiteral("0"));

    TPropertyContainer container;
    container.LoadFromDB(*fStore, containerId);
    // The untyped prop is skipped; the three typed ones load in the order they were added.
    ASSERT_EQ(container.Count(), 3);
    EXPECT_EQ(container.Props().front()->Name(), "negative");
    auto* negative = dynamic_cast<TPickProp*>(container.GetPropByName(QStringLiteral("negative")));
    // Index -1 is accepted on load, but every read of it throws.
    EXPECT_EQ(ExceptionText([&] { negative->AsString(); }), "Picklist AsString not found.");
    EXPECT_EQ(ExceptionText([&] { negative->InternalValue(); }), "Picklist InternalValue not found.");
    // Index 5 also loads and fails only when it is shown.
    EXPECT_EQ(ExceptionText([&] { container.GetPropByName(QStringLiteral("past_end"))->AsString(); }),
              "List index out of bounds (5)");
    // A Boolean stored without its options keeps yes and no.
    EXPECT_EQ(container.GetPropByName(QStringLiteral("flag"))->AsString(), "yes");

    // A ptComplex prop makes the whole load fail.
    addProp(QStringLiteral("complex"), qint32(ptComplex), QString());
    TPropertyContainer refused;
    EXPECT_EQ(ExceptionText([&] { refused.LoadFromDB(*fStore, containerId); }), "Invalid prop type: 5");
    // After the failure, nothing from the earlier props stays in the container.
    EXPECT_EQ(refused.Count(), 0);
    // No container object: nothing to read.
    refused.LoadFromDB(*fStore, 0);
    EXPECT_EQ(refused.Count(), 0);
}

TEST_F(PropertyContainerStore, ASearchWithoutAnObjectCannotSaveAndAFailedSaveKeepsTheOldOptions) {
    TPropertyContainer container;
    FillEveryKind(container);
    // With owner 0 the save throws and creates no container under 0.
    EXPECT_THROW(container.SaveToDB(*fStore, 0), Exception);
    EXPECT_EQ(fStore->GetObjects(QStringLiteral("property_container"), 0).size(), 0u);

    container.SaveToDB(*fStore, fSearchId);
    const qint32 containerId = ContainerId();
    // A save that fails half-way (the store becomes read-only under it) leaves what was stored.
    {
        TPropertyContainer bigger;
        FillEveryKind(bigger);
        bool there = false;
        bigger.AddProp(QString(), QStringLiteral("extra"), there, {}, {}, ptString, QString());
        // The trigger refuses any props row whose value is 'extra', which is the name row of the
        // seventh prop. The save therefore fails after it has written part of its data.
        fStore->SQLLiteDB().ExecSQL(
            QStringLiteral("CREATE TRIGGER no_extra BEFORE INSERT ON props WHEN NEW.value = 'extra' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        EXPECT_THROW(bigger.SaveToDB(*fStore, fSearchId), Exception);
        // Dropping the trigger lets the store accept such rows again.
        fStore->SQLLiteDB().ExecSQL(QStringLiteral("DROP TRIGGER no_extra;"));
    }
    TPropertyContainer loaded;
    loaded.LoadFromDB(*fStore, containerId);
    // What loads matches the first save, so the failed save left the stored options as they were.
    EXPECT_EQ(Snapshot(loaded), Snapshot(container));
}
