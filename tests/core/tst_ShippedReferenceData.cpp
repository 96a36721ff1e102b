// The reference files the program installs: each loads with the readers, and they agree with each
// other (place ZIP codes are in the ZIP table, category options in the options file, Backpage ids in
// the Backpage categories).
#include "uBackpageCategory.h"
#include "uBackpageSitePlace.h"
#include "uCarsComSitePlace.h"
#include "uCraigSitePlace.h"
#include "uPlace.h"
#include "uPropertyContainer.h"
#include "uReferenceFile.h"
#include "uSearchOptions.h"
#include "uZipCodes.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
QString Shipped(const char* aName) {
    // QV_BUILD_DIR is fixed at compile time, so these tests read the data files from the build
    // tree.
    return QStringLiteral(QV_BUILD_DIR "/data/") + QString::fromLatin1(aName);
}

std::vector<std::unique_ptr<TPlace>> ShippedPlaces() {
    std::vector<std::unique_ptr<TPlace>> places;
    const QDomDocument document = ReadXmlFile(Shipped("Places.cur"));
    for (const QDomElement& element : ChildElements(document.documentElement())) {
        // Each top-level element adds its places to `places`; the vector ends up holding every
        // place read.
        TPlace::CreateFromXML(element, places, nullptr, nullptr);
    }
    return places;
}
} // namespace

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
        EXPECT_NE(options.GetOptionByName(QString::fromLatin1(name)), nullptr) << name;
    }
    TPropertyContainer container;
    for (const auto& option : options.Options()) {
        // Looking each option up by its own name must return that very object; if two options
        // shared a name, the lookup would return the first of them.
        EXPECT_EQ(options.GetOptionByName(option->Name()), option.get())
            << "duplicate " << option->Name().toStdString();
        // `there` starts true, so the check below proves AddProp reset it, meaning each option
        // made a new property.
        bool there = true;
        TProp* prop = container.AddProp(option->Group(), option->Name(), there, option->ModifiedValues(),
                                        option->PickListOptions(), option->PropType(), option->Caption());
        EXPECT_FALSE(there);
        // A new option shows its default, and pick lists start at "not set".
        EXPECT_FALSE(prop->AsString().isEmpty()) << option->Name().toStdString();
        if (auto* pick = dynamic_cast<TPickProp*>(prop)) {
            // Pick lists store "0" internally for "not set".
            EXPECT_EQ(pick->InternalValue(), "0") << option->Name().toStdString();
        }
    }
}

TEST(ShippedReferenceData, CategoriesLoadAndTheirBackpageIdsExist) {
    TSearchOptions options;
    options.Load(Shipped("SearchOptions.cur"));
    const TCategories categories(Shipped("Categories.cur"), &options);
    QStringList mains;
    for (const TPlace* category : categories.MainCategories()) {
        mains << category->Name();
    }
    // The main categories must come out in exactly this order.
    EXPECT_EQ(mains, (QStringList{"community", "housing", "for sale/wanted", "jobs", "personals", "gigs"}));
    // These four category ids must exist and sit under "for sale/wanted".
    for (const qint32 vehicle : {52, 320, 321, 322}) {
        const TPlace* category = categories.GetCategoryByID(vehicle);
        ASSERT_NE(category, nullptr) << vehicle;
        EXPECT_EQ(category->Parent()->Name(), "for sale/wanted");
    }
    const TSiteCategories backpage(Shipped("cats-bckpg.cur"), CategoryClassOf<TBackpageCategory>());
    for (const auto& category : categories.AllCategories()) {
        EXPECT_FALSE(category->CraigslistPlace()->Link().isEmpty()) << category->Name().toStdString();
        for (const auto& item : category->BackpagePlace()->Items()) {
            // Each Backpage item's link holds a Backpage category id, which must exist in the
            // Backpage categories file.
            EXPECT_NE(backpage.GetCategoryById(item->Link()), nullptr) << item->Link().toStdString();
        }
        // Searched categories sit right below their main category.
        if (category->Parent()) {
            EXPECT_EQ(category->Parent()->Parent(), nullptr) << category->Name().toStdString();
        }
    }
}

TEST(ShippedReferenceData, PlacesAgreeWithTheZipTable) {
    const TZIPCodes zipCodes(Shipped("ZIPCodes.cur"));
    EXPECT_GT(zipCodes.GetCount(), 0);
    const auto places = ShippedPlaces();
    ASSERT_FALSE(places.empty());
    // The file's first place must be the country itself.
    EXPECT_EQ(places.front()->Name(), "united states");
    int sites = 0;
    for (const auto& place : places) {
        // Places without a ZIP code are skipped here, but their cars items are still checked.
        if (!place->ZIPCode().isEmpty()) {
            const TZipCode* zip = zipCodes.GetCode(place->ZIPCode());
            ASSERT_NE(zip, nullptr) << place->Name().toStdString();
            // A place lies within about 25 km of its own ZIP code's centre.
            EXPECT_NEAR(zip->Latitude(), place->Latitude(), 0.25) << place->Name().toStdString();
            EXPECT_NEAR(zip->Longitude(), place->Longitude(), 0.25) << place->Name().toStdString();
        }
        for (const auto& item : place->CarsComPlace()->Items()) {
            EXPECT_NE(zipCodes.GetCode(item->ZipCode()), nullptr) << place->Name().toStdString();
        }
        const TCraigSitePlace* craig = place->CraigslistPlace();
        if (craig->PlaceType() == TCraigSitePlace::kSiteType) {
            ++sites;
            EXPECT_TRUE(craig->Link().startsWith(QStringLiteral("http://"))) << place->Name().toStdString();
            EXPECT_TRUE(craig->Link().endsWith(QLatin1Char('/'))) << place->Name().toStdString();
        }
    }
    // At least one site place must exist, so the checks above were not vacuous.
    EXPECT_GT(sites, 0);
}

TEST(ShippedReferenceData, MobileNetworksFileHasItsBinaryLayout) {
    QFile file(Shipped("GSMNetworks.cur"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 15);
    // The layout is a 15-byte header holding a little-endian record count at offset 11, followed
    // by fixed 156-byte records.
    const qint32 count = qFromLittleEndian<qint32>(bytes.constData() + 11);
    ASSERT_GT(count, 0);
    // The size must match exactly. For example, a count of 3 means 15 + 468 = 483 bytes.
    ASSERT_EQ(bytes.size(), 15 + 156 * count);
    QStringList names;
    for (qint32 i = 0; i < count; ++i) {
        const char* record = bytes.constData() + 15 + 156 * i;
        // Each record starts with its 1-based position as a little-endian int32.
        EXPECT_EQ(qFromLittleEndian<qint32>(record), i + 1);
        const int nameLength = static_cast<unsigned char>(record[4]);
        // Byte 4 holds the name length, with up to 50 name bytes from offset 5. Byte 55 holds the
        // domain length, with up to 100 bytes from offset 56. 56 + 100 = 156 ends exactly at the
        // record size.
        const int domainLength = static_cast<unsigned char>(record[4 + 51]);
        ASSERT_LE(nameLength, 50);
        ASSERT_LE(domainLength, 100);
        names << QString::fromUtf8(record + 5, nameLength);
        EXPECT_TRUE(QString::fromUtf8(record + 56, domainLength).contains(QLatin1Char('.')));
    }
    // The first record's name is checked by value.
    EXPECT_EQ(names.first(), "AT&T");
}
