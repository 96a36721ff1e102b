// The reference files the program installs: each loads with the readers, they hold the whole
// country (every ZIP code, every state with its Craigslist sites, every Craigslist category), and
// they agree with each other (place ZIP codes are in the ZIP table, category options in the options
// file, Backpage ids in the Backpage categories).
#include "uBackpageCategory.h"
#include "uBackpageSitePlace.h"
#include "uCarsComSitePlace.h"
#include "uCraigSitePlace.h"
#include "uEBaySitePlace.h"
#include "uOodleSitePlace.h"
#include "uPlace.h"
#include "uPlaces.h"
#include "uPropertyContainer.h"
#include "uReferenceFile.h"
#include "uSearchOptions.h"
#include "uZipCodes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <gtest/gtest.h>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

namespace {
// Joins the compile-time build directory with the data folder, so Shipped("Places.cur") becomes
// "<build dir>/data/Places.cur".
QString Shipped(const char* aName) {
    return QStringLiteral(QV_BUILD_DIR "/data/") + QString::fromLatin1(aName);
}

// The fifty states and the District of Columbia.
const QStringList kStateCodes =
    QStringLiteral("AL AK AZ AR CA CO CT DE DC FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN MS MO MT "
                   "NE NV NH NJ NM NY NC ND OH OK OR PA RI SC SD TN TX UT VT VA WA WV WI WY")
        .split(QLatin1Char(' '));

// The ZIP table is large: read it once for the whole suite.
const TZIPCodes& ShippedZipCodes() {
    // A function-local static is built on the first call only, and every later test reuses the
    // same table.
    static const TZIPCodes codes(Shipped("ZIPCodes.cur"));
    return codes;
}

// The state names the ZIP table gives the state codes.
QMap<QString, QString> StateNames() {
    // The map is keyed by state prefix and insert overwrites, so the last ZIP row of each state
    // sets the name, for example "CA" -> its state name; the rows of a state must agree.
    QMap<QString, QString> names;
    for (const TZipCode& code : ShippedZipCodes().ZipCodes()) {
        names.insert(code.StatePrefix(), code.StateName());
    }
    return names;
}

// Parses Places.cur as XML and passes each top-level element to TPlace::CreateFromXML, which
// appends to places; callers treat places.front() as the country.
std::vector<std::unique_ptr<TPlace>> ShippedPlaces() {
    std::vector<std::unique_ptr<TPlace>> places;
    const QDomDocument document = ReadXmlFile(Shipped("Places.cur"));
    for (const QDomElement& element : ChildElements(document.documentElement())) {
        TPlace::CreateFromXML(element, places, nullptr, nullptr);
    }
    return places;
}
} // namespace

// Every option named in the file must be unique and must turn into a new property that shows a
// value, with pick lists starting at index "0".
TEST(ShippedReferenceData, SearchOptionsMakeValidProperties) {
    TSearchOptions options;
    options.Load(Shipped("SearchOptions.cur"));
    ASSERT_GT(options.Count(), 0u);
    // The options the Craigslist requests read.
    for (const char* name :
         {"craigslist_autoMakeModel", "craigslist_autoMinYear", "craigslist_autoMaxYear",
          "craigslist_autoMilesMin", "craigslist_autoMilesMax", "craigslist_autoPaintColor",
          "craigslist_autoSize", "craigslist_autoType", "craigslist_autoDrive", "craigslist_autoFuel",
          "craigslist_autoTransmission", "craigslist_autoTitleStatus", "craigslist_autoCondition",
          "craigslist_housingType", "craigslist_housingSqFtMin", "craigslist_housingSqFtMax",
          "craigslist_gigsPay"}) {
        // GetOptionByName yields nullptr for an unknown name; streaming name into the failure
        // message says which option is missing.
        EXPECT_NE(options.GetOptionByName(QString::fromLatin1(name)), nullptr) << name;
    }
    TPropertyContainer container;
    for (const auto& option : options.Options()) {
        // Looking up the option's own name must return this very object; if two options shared a
        // name, the lookup would return the other one for one of them.
        EXPECT_EQ(options.GetOptionByName(option->Name()), option.get())
            << "duplicate " << option->Name().toStdString();
        // Starts as true so AddProp has to clear it; because each name is unique, every call must
        // report that the property was not there before.
        bool there = true;
        TProp* prop = container.AddProp(option->Group(), option->Name(), there, option->ModifiedValues(),
                                        option->PickListOptions(), option->PropType(), option->Caption());
        EXPECT_FALSE(there);
        // A new option shows its default, and pick lists start at "not set".
        EXPECT_FALSE(prop->AsString().isEmpty()) << option->Name().toStdString();
        // dynamic_cast yields nullptr for properties that are not pick lists, so only pick lists
        // get the "0" check.
        if (auto* pick = dynamic_cast<TPickProp*>(prop)) {
            EXPECT_EQ(pick->InternalValue(), "0") << option->Name().toStdString();
        }
    }
}

// Checks the main categories in order, where the vehicle categories sit, and that every Backpage
// id a category names exists in the Backpage table.
TEST(ShippedReferenceData, CategoriesLoadAndTheirBackpageIdsExist) {
    TSearchOptions options;
    options.Load(Shipped("SearchOptions.cur"));
    const TCategories categories(Shipped("Categories.cur"), &options);
    QStringList mains;
    for (const TPlace* category : categories.MainCategories()) {
        mains << category->Name();
    }
    // QStringList equality compares element by element, so this fixes both the names and their
    // order.
    EXPECT_EQ(mains, (QStringList{"community", "housing", "for sale/wanted", "jobs", "personals", "gigs",
                                  "services"}));
    // The vehicle ids must each sit directly under "for sale/wanted".
    for (const qint32 vehicle : {52, 320, 321, 322}) {
        const TPlace* category = categories.GetCategoryByID(vehicle);
        ASSERT_NE(category, nullptr) << vehicle;
        EXPECT_EQ(category->Parent()->Name(), "for sale/wanted");
    }
    // CategoryClassOf picks the class built for each element of the Backpage file.
    const TSiteCategories backpage(Shipped("cats-bckpg.cur"), CategoryClassOf<TBackpageCategory>());
    for (const auto& category : categories.AllCategories()) {
        EXPECT_FALSE(category->CraigslistPlace()->Link().isEmpty()) << category->Name().toStdString();
        for (const auto& item : category->GetSitePlace<TBackpageSitePlace>()->Items()) {
            // The item's Link holds a Backpage category id; GetCategoryById gives nullptr for an
            // id that is not in the table.
            EXPECT_NE(backpage.GetCategoryById(item->Link()), nullptr) << item->Link().toStdString();
        }
        // Searched categories sit right below their main category.
        if (category->Parent()) {
            // The tree has two levels: a category with a parent must have a parent that is itself
            // a root.
            EXPECT_EQ(category->Parent()->Parent(), nullptr) << category->Name().toStdString();
        }
    }
}

TEST(ShippedReferenceData, PlacesAgreeWithTheZipTable) {
    const TZIPCodes& zipCodes = ShippedZipCodes();
    EXPECT_GT(zipCodes.GetCount(), 0);
    const auto places = ShippedPlaces();
    ASSERT_FALSE(places.empty());
    // The first place created from the file must be the country.
    EXPECT_EQ(places.front()->Name(), "united states");
    int sites = 0;
    for (const auto& place : places) {
        // Places without a ZIP code, such as grouping nodes, have no position to compare and are
        // skipped.
        if (!place->ZIPCode().isEmpty()) {
            const TZipCode* zip = zipCodes.GetCode(place->ZIPCode());
            ASSERT_NE(zip, nullptr) << place->Name().toStdString();
            // A place lies within about 25 km of its own ZIP code's centre.
            EXPECT_NEAR(zip->Latitude(), place->Latitude(), 0.25) << place->Name().toStdString();
            // The tolerance is in degrees, and a degree of longitude shrinks with latitude, so the
            // same 0.25 is about 20 km at 45 degrees north.
            EXPECT_NEAR(zip->Longitude(), place->Longitude(), 0.25) << place->Name().toStdString();
        }
        // A cars.com item's ZIP code must be in the table even when the place itself has none.
        for (const auto& item : place->GetSitePlace<TCarsComSitePlace>()->Items()) {
            EXPECT_NE(zipCodes.GetCode(item->ZipCode()), nullptr) << place->Name().toStdString();
        }
        const TCraigSitePlace* craig = place->CraigslistPlace();
        // Only site places carry a full URL here; sub-area links are checked in a later test.
        if (craig->PlaceType() == TCraigSitePlace::kSiteType) {
            ++sites;
            EXPECT_TRUE(craig->Link().startsWith(QStringLiteral("http://"))) << place->Name().toStdString();
            // The trailing slash matters because sub-area links are built by appending the
            // sub-area code to the site link.
            EXPECT_TRUE(craig->Link().endsWith(QLatin1Char('/'))) << place->Name().toStdString();
        }
    }
    // Makes sure some sites were seen, since otherwise the link checks above would pass without
    // checking anything.
    EXPECT_GT(sites, 0);
}

TEST(ShippedReferenceData, CategoriesTheEnginesServeAreThereWithTheirCodesAndOptions) {
    TSearchOptions options;
    options.Load(Shipped("SearchOptions.cur"));
    const TCategories categories(Shipped("Categories.cur"), &options);
    // The vehicle, boat and lost-pet engines serve these ids only.
    const std::vector<std::pair<qint32, QString>> served = {{52, "cars & trucks"},
                                                            {320, "cars & trucks - by owner"},
                                                            {321, "cars & trucks - by dealer"},
                                                            {322, "motorcycles"},
                                                            {251, "boats"},
                                                            {1, "pets"},
                                                            {195, "lost & found"},
                                                            {197, "pet services"}};
    // The ASSERT stops the test on a missing id before the name check reads through a null
    // pointer.
    for (const auto& [id, name] : served) {
        const TPlace* category = categories.GetCategoryByID(id);
        ASSERT_NE(category, nullptr) << id;
        EXPECT_EQ(category->Name(), name) << id;
    }
    // A category's Craigslist link is a bare three-letter lowercase code, not a URL: "abc"
    // matches, "ab" and "ABC" do not.
    const QRegularExpression code(QStringLiteral("^[a-z]{3}$"));
    QSet<QString> codes;
    int searched = 0;
    for (const auto& category : categories.AllCategories()) {
        const TCraigSitePlace* craig = category->CraigslistPlace();
        EXPECT_TRUE(code.match(craig->Link()).hasMatch()) << category->Name().toStdString();
        // The check runs before the insert, so a code's first use does not count as a repeat.
        EXPECT_FALSE(codes.contains(craig->Link())) << "code used twice: " << craig->Link().toStdString();
        codes.insert(craig->Link());
        // Root categories must carry kMainCategoryType, and the searched categories below them
        // must carry 0.
        EXPECT_EQ(craig->PlaceType(), category->Parent() ? 0 : TCraigSitePlace::kMainCategoryType);
        // Counts the searched categories, which are the ones with a parent.
        searched += category->Parent() ? 1 : 0;
    }
    EXPECT_GT(searched, 120);
    // The search form's own options: vehicles offer the vehicle filters, housing for rent the
    // housing filters, every gig the pay.
    const auto offers = [&](qint32 aID, const char* aOption) {
        const auto& list = categories.GetCategoryByID(aID)->CraigslistPlace()->SearchOptions();
        return std::any_of(list.begin(), list.end(),
                           [&](const TSearchOption* o) { return o->Name() == QLatin1String(aOption); });
    };
    for (const qint32 id : {52, 320, 321, 322}) {
        EXPECT_TRUE(offers(id, "craigslist_autoMinYear")) << id;
    }
    EXPECT_TRUE(offers(21, "craigslist_housingType"));
    // A negative check: boats, which are not a vehicle id, must not get the vehicle filters.
    EXPECT_FALSE(offers(251, "craigslist_autoMinYear"));
    // Each child of category 60 must offer the pay option.
    for (const TPlace* gig : categories.GetCategoryByID(60)->Children()) {
        EXPECT_TRUE(offers(gig->ID(), "craigslist_gigsPay")) << gig->Name().toStdString();
    }
}

TEST(ShippedReferenceData, ZipTableHoldsEveryCodeOfTheCountry) {
    const TZIPCodes& codes = ShippedZipCodes();
    // A lower bound rather than an exact count.
    EXPECT_GT(codes.GetCount(), 40000);
    QSet<QString> states;
    QString previous;
    const QRegularExpression areaCode(QStringLiteral("^(\\d{3})?$"));
    for (const TZipCode& code : codes.ZipCodes()) {
        const std::string what = code.Code().toStdString();
        // The ASSERT stops at the first malformed code; with a fixed width of five digits, string
        // order equals numeric order, so "09999" < "10000".
        ASSERT_EQ(code.Code().size(), 5) << what;
        // In code order, so typed digits list the codes in order.
        EXPECT_LT(previous, code.Code()) << what;
        previous = code.Code();
        // Collects state prefixes so that coverage of kStateCodes can be checked after the loop.
        states.insert(code.StatePrefix());
        EXPECT_FALSE(code.StateName().isEmpty()) << what;
        EXPECT_FALSE(code.City().isEmpty()) << what;
        EXPECT_EQ(code.Country(), "US") << what;
        // The optional group allows either an empty area code or exactly three digits.
        EXPECT_TRUE(areaCode.match(code.AreaCode()).hasMatch()) << what;
        bool isNumber = false;
        // toInt reports through isNumber whether the text is an integer: "-8" gives -8, while ""
        // sets isNumber to false.
        const int zone = code.TimeZone().toInt(&isNumber);
        EXPECT_TRUE(isNumber && zone >= -11 && zone <= 12) << what;
        // North America and the Pacific islands; never 0, which would mean "unknown".
        EXPECT_TRUE(code.Latitude() > -15 && code.Latitude() < 72 && code.Latitude() != 0) << what;
        // Negative longitudes are west: -157.8 passes the first branch and 144.8 passes the
        // second.
        EXPECT_TRUE((code.Longitude() > -180 && code.Longitude() < -64) || code.Longitude() > 130) << what;
    }
    // All 51 codes must appear among the table's prefixes.
    for (const QString& state : kStateCodes) {
        EXPECT_TRUE(states.contains(state)) << state.toStdString();
    }
    const TZipCode* hills = codes.GetCode(QStringLiteral("90210"));
    ASSERT_NE(hills, nullptr);
    EXPECT_EQ(hills->City(), "Beverly Hills");
    EXPECT_EQ(hills->StateName(), "California");
    EXPECT_EQ(hills->TimeZone(), "-8");
    EXPECT_EQ(codes.GetCode(QStringLiteral("46534"))->TimeZone(), "-6"); // Knox, Indiana: central time
    EXPECT_EQ(codes.GetCode(QStringLiteral("85001"))->TimeZone(), "-7");
}

// Prefix search results must come in code order, start with "10001", keep to the prefix, and be
// empty when nothing matches.
TEST(ShippedReferenceData, TypedDigitsListManhattanFirst) {
    const std::vector<const TZipCode*> found = ShippedZipCodes().FindCodesStartingWith(QStringLiteral("100"));
    // Guarantees that the 40 indexed reads below stay in range.
    ASSERT_GT(found.size(), 40u);
    EXPECT_EQ(found.front()->Code(), "10001");
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(found[i]->City(), "New York") << found[i]->Code().toStdString();
        EXPECT_EQ(found[i]->StatePrefix(), "NY");
    }
    for (const TZipCode* code : found) {
        // No result may spill over past the prefix's range.
        EXPECT_TRUE(code->Code().startsWith(QLatin1String("100"))) << code->Code().toStdString();
    }
    // A prefix that matches nothing yields an empty vector.
    EXPECT_TRUE(ShippedZipCodes().FindCodesStartingWith(QStringLiteral("000")).empty());
}

TEST(ShippedReferenceData, EveryStateHasItsCraigslistSites) {
    const auto places = TPlaces::CreateFromFile(Shipped("Places.cur"));
    ASSERT_NE(places->UnitedStates(), nullptr);
    // Ids are unique, and none is the retired id that the program reads as another place.
    const auto& all = places->AllPlaces();
    // Checking each adjacent pair for strict less-than proves the ids are both sorted and unique.
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_LT(all[i - 1]->ID(), all[i]->ID());
    }
    // The id 2369 must not appear on any place.
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const auto& p) { return p->ID() == 2369; }));

    const QMap<QString, QString> stateNames = StateNames();
    QMap<QString, const TPlace*> states;
    // Maps place names to nodes; the loop below joins them to the ZIP table through code -> state
    // name -> place, so the names in the two files must match exactly.
    for (const TPlace* state : places->UnitedStates()->Children()) {
        states.insert(state->Name(), state);
    }
    for (const QString& code : kStateCodes) {
        const TPlace* state = states.value(stateNames.value(code));
        ASSERT_NE(state, nullptr) << code.toStdString();
        // Each state must have at least one site-type place somewhere below it.
        EXPECT_FALSE(state->CraigslistPlace()->SearchDownstreamForType(TCraigSitePlace::kSiteType).empty())
            << code.toStdString();
    }
    // Searching down from the country collects every site in the tree.
    const std::vector<TPlace*> sites =
        places->UnitedStates()->CraigslistPlace()->SearchDownstreamForType(TCraigSitePlace::kSiteType);
    EXPECT_GT(sites.size(), 400u);
    QSet<QString> links;
    for (const TPlace* site : sites) {
        // The check runs before the insert, so two sites sharing a URL are caught on the second
        // one.
        EXPECT_FALSE(links.contains(site->CraigslistPlace()->Link())) << site->Name().toStdString();
        links.insert(site->CraigslistPlace()->Link());
    }
    for (const char* host : {"newyork", "sfbay", "losangeles", "chicago", "miami", "washingtondc", "honolulu",
                             "anchorage", "puertorico"}) {
        EXPECT_TRUE(links.contains(QStringLiteral("http://%1.craigslist.org/").arg(QLatin1String(host))))
            << host;
    }
}

// Walks the whole tree and checks, node by node, what the engines read: the Craigslist link and
// type, the ZIP code the ZIP-code engines search around, and the other sites' items.
TEST(ShippedReferenceData, EveryPlaceResolvesWhatTheEnginesRead) {
    // Visits every place from AllPlaces, grouping nodes, sites and sub-areas alike.
    const TZIPCodes& zipCodes = ShippedZipCodes();
    const auto places = TPlaces::CreateFromFile(Shipped("Places.cur"));
    const QRegularExpression siteLink(QStringLiteral("^http://[a-z]+\\.craigslist\\.org/$"));
    const QRegularExpression subAreaCode(QStringLiteral("^[a-z]{3}$"));
    const QRegularExpression oodleRegion(QStringLiteral("^[a-z]+(-[a-z]+)*$"));
    int subAreas = 0;
    for (const auto& owned : places->AllPlaces()) {
        const TPlace* place = owned.get();
        const std::string what = place->GetPath(QString()).toStdString();
        // Each place has exactly six site places; the GetSitePlace results below are used
        // directly, so each kind must be present.
        ASSERT_EQ(place->SitePlaces().size(), 6u) << what;
        const TCraigSitePlace* craig = place->CraigslistPlace();
        // Places carry no search options; those belong to categories.
        EXPECT_TRUE(craig->SearchOptions().empty()) << what;
        // ParentID must match the parent's id, and must be 0 for the root.
        EXPECT_EQ(place->ParentID(), place->Parent() ? place->Parent()->ID() : 0) << what;
        const int type = craig->PlaceType();
        if (type == 0) {
            // The country and the states group sites; they have no site of their own.
            EXPECT_TRUE(craig->Link().isEmpty()) << what;
            EXPECT_TRUE(place->ZIPCode().isEmpty()) << what;
            EXPECT_FALSE(place->Children().empty()) << what;
            EXPECT_TRUE(place->GetSitePlace<TCarsComSitePlace>()->Items().empty()) << what;
            // A grouping node may only hang under another grouping node or be the root.
            EXPECT_TRUE(place->Parent() == nullptr || place->Parent()->CraigslistPlace()->PlaceType() == 0)
                << what;
            continue;
        }
        // Apart from grouping nodes, only site type and 3, the sub-area type, are allowed.
        ASSERT_TRUE(type == TCraigSitePlace::kSiteType || type == 3) << what << " has the type " << type;
        // Walks up from the place itself, so a site finds itself and a sub-area finds its parent
        // site.
        const TPlace* site = craig->SearchUpstreamForType(TCraigSitePlace::kSiteType);
        ASSERT_NE(site, nullptr) << what;
        if (type == TCraigSitePlace::kSiteType) {
            EXPECT_EQ(site, place) << what;
            EXPECT_TRUE(siteLink.match(craig->Link()).hasMatch())
                << what << ": " << craig->Link().toStdString();
            // Sites hang directly under a grouping node.
            EXPECT_EQ(place->Parent()->CraigslistPlace()->PlaceType(), 0) << what;
        } else {
            // A sub-area: the site's URL followed by the sub-area's code.
            ++subAreas;
            EXPECT_EQ(site, place->Parent()) << what;
            const QString& parentLink = site->CraigslistPlace()->Link();
            ASSERT_TRUE(craig->Link().startsWith(parentLink)) << what;
            const QString code = craig->Link().mid(parentLink.size());
            EXPECT_TRUE(code.endsWith(QLatin1Char('/'))) << what;
            EXPECT_TRUE(subAreaCode.match(code.chopped(1)).hasMatch()) << what << ": " << code.toStdString();
            // Sub-areas are leaves.
            EXPECT_TRUE(place->Children().empty()) << what;
        }
        // Its own ZIP code, whose coordinates it has.
        const TZipCode* zip = zipCodes.GetCode(place->ZIPCode());
        ASSERT_NE(zip, nullptr) << what << ": " << place->ZIPCode().toStdString();
        // The tolerance of 0.00005 degrees (about 5 m) leaves room for rounding only.
        EXPECT_NEAR(place->Latitude(), zip->Latitude(), 0.00005) << what;
        EXPECT_NEAR(place->Longitude(), zip->Longitude(), 0.00005) << what;
        // Exactly one cars.com item, holding the place's own ZIP code and a search distance stored
        // as text: "10" for sub-areas and "30" for sites.
        ASSERT_EQ(place->GetSitePlace<TCarsComSitePlace>()->Items().size(), 1u) << what;
        EXPECT_EQ(place->GetSitePlace<TCarsComSitePlace>()->Items().front()->ZipCode(), place->ZIPCode())
            << what;
        EXPECT_EQ(place->GetSitePlace<TCarsComSitePlace>()->Items().front()->Distance(),
                  type == 3 ? "10" : "30")
            << what;
        // The other sites' items, where a place has them, in the forms their engines build on.
        for (const auto& item : place->GetSitePlace<TBackpageSitePlace>()->Items()) {
            // Backpage links are full http URLs without the trailing slash that Craigslist site
            // links need.
            EXPECT_TRUE(item->Link().startsWith(QLatin1String("http://")) &&
                        !item->Link().endsWith(QLatin1Char('/')))
                << what;
        }
        for (const auto& item : place->GetSitePlace<TOodleSitePlace>()->Items()) {
            // Lowercase words joined by single hyphens: "new-york" matches, while "new--york" and
            // "-ny" do not.
            EXPECT_TRUE(oodleRegion.match(item->Link1()).hasMatch()) << what;
        }
        for (const auto& item : place->GetSitePlace<TEBaySitePlace>()->Items()) {
            EXPECT_FALSE(item->Link().isEmpty()) << what;
        }
    }
    // Ensures the sub-area branch actually ran on real data.
    EXPECT_GT(subAreas, 50);
}

// Resolves known ZIP codes to a node of the tree, which may be a sub-area such as "Manhattan" or a
// site such as "Hawaii".
TEST(ShippedReferenceData, NearestPlaceOfKnownZipCodes) {
    const auto places = TPlaces::CreateFromFile(Shipped("Places.cur"));
    const struct {
        const char* Zip;
        const char* Place;
    } cases[] = {
        {"10001", "Manhattan"},      {"11215", "Brooklyn"},
        {"98101", "Seattle-Tacoma"}, {"80202", "Denver"},
        {"99701", "Fairbanks"},      {"96813", "Hawaii"},
        {"33139", "South Florida"},  {"55401", "Minneapolis / St Paul"},
        {"00907", "Puerto Rico"},    {"59801", "Missoula"},
    };
    for (const auto& c : cases) {
        // The shared ZIP table is passed in, since GetNearestPlace needs it to look up the code.
        const TPlace* nearest = places->GetNearestPlace(QString::fromLatin1(c.Zip), ShippedZipCodes());
        ASSERT_NE(nearest, nullptr) << c.Zip;
        EXPECT_EQ(nearest->Name(), QString::fromLatin1(c.Place)) << c.Zip;
    }
}

TEST(ShippedReferenceData, MobileNetworksFileHasItsBinaryLayout) {
    QFile file(Shipped("GSMNetworks.cur"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The header must be at least 15 bytes, so the count read from bytes 11 to 14 stays inside the
    // buffer.
    ASSERT_GE(bytes.size(), 15);
    // qFromLittleEndian reads the count the same way on any host byte order.
    const qint32 count = qFromLittleEndian<qint32>(bytes.constData() + 11);
    ASSERT_GT(count, 0);
    // Records are 156 bytes each after the 15-byte header, with nothing left over: a count of 3
    // needs 15 + 468 = 483 bytes.
    ASSERT_EQ(bytes.size(), 15 + 156 * count);
    QStringList names;
    for (qint32 i = 0; i < count; ++i) {
        const char* record = bytes.constData() + 15 + 156 * i;
        // Record ids run from 1 in file order.
        EXPECT_EQ(qFromLittleEndian<qint32>(record), i + 1);
        // The cast to unsigned char keeps a length byte of 128 to 255 from turning negative.
        const int nameLength = static_cast<unsigned char>(record[4]);
        const int domainLength = static_cast<unsigned char>(record[4 + 51]);
        // The name holds up to 50 bytes after its length byte (bytes 5 to 54) and the domain up to
        // 100 bytes from byte 56; 4 + 1 + 50 + 1 + 100 = 156. These bounds are checked before the
        // bytes are read.
        ASSERT_LE(nameLength, 50);
        ASSERT_LE(domainLength, 100);
        names << QString::fromUtf8(record + 5, nameLength);
        // Each domain field must contain a dot.
        EXPECT_TRUE(QString::fromUtf8(record + 56, domainLength).contains(QLatin1Char('.')));
    }
    // Checks the name of the first record.
    EXPECT_EQ(names.first(), "AT&T");
}
