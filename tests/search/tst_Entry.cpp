// Entries and favourites: their rows in real store files (escaping, bound values, pictures byte for
// byte, older layouts), the Craigslist id and reply address, the contact rules, copying, the filter
// text and the JSON form; and the page and reply-panel downloads against a local server.
#include "HttpTestPeers.h"
#include "SearchTestSupport.h"
#include "StoreTestSupport.h"
#include "uAdTextUtils.h"
#include "uDownload.h"
#include "uEntry.h"
#include "uObjectsStorage.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"
#include "uVHttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Bytes that are not text: a zero byte, quotes and bytes above 127.
QByteArray Picture(char aFirst) {
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    bytes += aFirst;
    // The explicit length of 7 is needed because the literal holds a zero byte. Without it, the
    // QByteArray constructor would stop copying at that zero.
    bytes += QByteArray("\0'\"\x01\x02\x80\xFE", 7);
    bytes += QByteArray(300, aFirst);
    return bytes;
}

// Builds one parsed Craigslist ad whose texts carry apostrophes, double quotes, "~", non-ASCII
// letters and an SQL-like tail. These exercise the escaping on save. The link ends in a number
// that becomes the Craigs id.
TParsedEntry SampleData() {
    TParsedEntry data;
    data.Site = ssCraigslist;
    data.SearchUrl = QStringLiteral("http://sfbay.craigslist.org/search/cto?query=civic&s=100");
    data.Date = QStringLiteral("Dec 12");
    data.Name = QStringLiteral("Bob's \"mint\" Civic ~ très propre");
    data.Link = QStringLiteral("http://sfbay.craigslist.org/sfc/cto/4812345678.html");
    data.Price = 1500.5;
    data.LocationString = QStringLiteral("San Francisco - O'Farrell");
    data.CategoryString = QStringLiteral("cars & trucks \"by owner\"");
    data.HasImage = true;
    data.LocationID = 100;
    data.Description = QStringLiteral("It's \"like new\": café, naïve; ~ kept here');--");
    data.Contact = QStringLiteral("seller@example.com");
    data.PhoneNumber = QStringLiteral("415-555-0100");
    data.ImageUrl = QStringLiteral("http://images.craigslist.org/abc_300x300.jpg");
    return data;
}

// Each test gets a fresh store file: a copy of the template store in its own temporary directory,
// opened through TObjectsStorage.
class EntryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary directory cannot be made, the test stops here rather than writing
        // elsewhere.
        ASSERT_TRUE(fDir.isValid());
        fFile = fDir.filePath(QStringLiteral("object_storage.cur"));
        // The template is copied before the storage object opens the file, so the entries table
        // already exists when rows are inserted.
        storetest::CopyTemplateStore(fFile);
        fStorage = std::make_unique<TObjectsStorage>(fFile);
    }

    // Every row of a search and type, as entries.
    template <class T> std::vector<std::shared_ptr<T>> Read(qint32 aSearchID, const QString& aType) {
        // Rows are ordered by rowid so that the vector keeps insertion order. Tests index rows[0]
        // and rows[1] by the order in which they were saved.
        auto query = fStorage->SQLLiteDB().Prepare(
            QStringLiteral("select * from entries where search_id = ?1 and type = ?2 order by rowid"));
        query.BindInt(1, aSearchID).BindText(2, aType);
        std::vector<std::shared_ptr<T>> result;
        while (query.Step()) {
            // Each entry is built straight from the current row of the statement, with an empty
            // search pointer, so no place or search lookup is involved.
            result.push_back(std::make_shared<T>(std::weak_ptr<TSearch>(), query));
        }
        return result;
    }

    // Reads one column, or an SQL expression such as typeof(...), of the first row exactly as the
    // file holds it, before any decoding by TEntry.
    QString RawText(const QString& aColumn) {
        auto query = fStorage->SQLLiteDB().Prepare(QStringLiteral("select ") + aColumn +
                                                   QStringLiteral(" from entries order by rowid limit 1"));
        // The "<no row>" marker makes an empty table fail the comparison visibly instead of
        // matching an empty string.
        return query.Step() ? query.ColumnText(0) : QStringLiteral("<no row>");
    }

    QTemporaryDir fDir;
    QString fFile;
    std::unique_ptr<TObjectsStorage> fStorage;
};

} // namespace

// One entry with every field set, including flags, pictures, contact and a property, is saved and
// read back. A second, almost empty entry is saved through the same prepared statement.
TEST_F(EntryStoreTest, RowRoundTripKeepsTextsFlagsPicturesAndContact) {
    const TParsedEntry data = SampleData();
    const auto entry = std::make_shared<TEntry>(std::weak_ptr<TSearch>(), data);
    // The original and resized pictures use different letters, so a swapped pair of columns would
    // fail the later comparisons.
    entry->SetOriginalImage(Picture('o'));
    entry->SetResizedImage(Picture('r'));
    entry->SetVisited(true);
    entry->SetNew(false);
    entry->SetReplied(true);
    entry->GetEntryProperties()->SetPropValue(QStringLiteral("mileage"), QStringLiteral("85000"));
    {
        // The two inserts run inside one storage transaction. Only Commit makes them visible to
        // the later reads.
        TObjectsStorageTransaction transaction(*fStorage);
        auto insert = PrepareEntriesInsert(fStorage->SQLLiteDB());
        // Search id 7 and the search-result type are the keys that Read later selects by.
        entry->SaveToDBEntries(insert, 7, kEntryTypeSearchResult);
        // A second entry through the same statement: nothing of the first may stay bound.
        TEntry(std::weak_ptr<TSearch>(), TParsedEntry{.Site = ssBackpage, .Name = QStringLiteral("plain")})
            .SaveToDBEntries(insert, 7, kEntryTypeSearchResult);
        transaction.Commit();
    }

    // What other readers of the file see: quotes as U+0001 and U+0002, the name without "~" and
    // non-ASCII, flags as -1 and 0, the price as decimal text.
    EXPECT_EQ(RawText(QStringLiteral("name")), QStringLiteral("Bob\x01s \x02mint\x02 Civic  trs propre"));
    EXPECT_EQ(RawText(QStringLiteral("location")), QStringLiteral("San Francisco - O\x01"
                                                                  "Farrell"));
    EXPECT_EQ(RawText(QStringLiteral("price")), QStringLiteral("1500.5"));
    // True is stored as the text -1 and false as 0, and the new flag was set false above.
    EXPECT_EQ(RawText(QStringLiteral("visited")), QStringLiteral("-1"));
    EXPECT_EQ(RawText(QStringLiteral("new")), QStringLiteral("0"));
    // The picture must land as a blob, not as text, or its zero byte and high bytes would not
    // survive.
    EXPECT_EQ(RawText(QStringLiteral("typeof(original_image)")), QStringLiteral("blob"));

    const auto rows = Read<TEntry>(7, kEntryTypeSearchResult);
    ASSERT_EQ(rows.size(), 2u);
    const TEntry& back = *rows[0];
    EXPECT_EQ(back.GetFromSite(), ssCraigslist);
    EXPECT_EQ(back.GetSearchUrl(), data.SearchUrl);
    EXPECT_EQ(back.GetDate(), data.Date);
    // Month and day are split out of the date text "Dec 12" when the entry is built.
    EXPECT_EQ(back.GetMonth(), 12);
    EXPECT_EQ(back.GetDay(), 12);
    // Reading restores the quotes, but the dropped "~" and non-ASCII letters stay lost. The
    // description, by contrast, comes back whole.
    EXPECT_EQ(back.GetName(), QStringLiteral("Bob's \"mint\" Civic  trs propre"));
    EXPECT_EQ(back.GetPrice(), 1500.5);
    EXPECT_EQ(back.GetLocationString(), data.LocationString);
    EXPECT_EQ(back.GetCategoryString(), data.CategoryString);
    EXPECT_EQ(back.GetLink(), data.Link);
    EXPECT_EQ(back.GetDescription(), data.Description);
    EXPECT_EQ(back.GetImageUrl(), data.ImageUrl);
    EXPECT_EQ(back.GetLocationID(), 100);
    EXPECT_TRUE(back.GetHasImage());
    EXPECT_TRUE(back.GetVisited());
    EXPECT_FALSE(back.GetNew());
    EXPECT_TRUE(back.GetReplied());
    // The pictures must come back byte for byte, zero byte included.
    EXPECT_EQ(back.GetOriginalImage(), Picture('o'));
    EXPECT_EQ(back.GetResizedImage(), Picture('r'));
    // The contact and the phone number travel in the row even though they are not separate columns
    // in this test's checks.
    EXPECT_EQ(back.GetContact(), data.Contact);
    EXPECT_EQ(back.GetPhoneNumber(), data.PhoneNumber);
    // The mileage property set before the save comes back through the properties text of the row.
    EXPECT_EQ(back.GetEntryProperties()->GetPropValue(QStringLiteral("mileage")), QStringLiteral("85000"));
    // The id is the number at the end of the link. It exceeds 32 bits, so a narrower integer would
    // not hold it.
    EXPECT_EQ(back.GetCraigsID(), 4812345678);

    const TEntry& plain = *rows[1];
    // The second entry keeps its own site. This shows the statement was rebound for it and not
    // left with the first entry's values.
    EXPECT_EQ(plain.GetFromSite(), ssBackpage);
    EXPECT_EQ(plain.GetName(), QStringLiteral("plain"));
    EXPECT_TRUE(plain.GetOriginalImage().isEmpty());
    EXPECT_TRUE(plain.GetContact().isEmpty());
    // A price never set reads back as -1, the default, rather than the first entry's 1500.5.
    EXPECT_EQ(plain.GetPrice(), -1);
}

// A favourite is built from an entry plus a note. The test then saves it as a favourite row and
// reads it back.
TEST_F(EntryStoreTest, FavouriteKeepsItsNoteInTheRowAndCopiesTheEntry) {
    const auto entry = std::make_shared<TEntry>(std::weak_ptr<TSearch>(), SampleData());
    entry->SetOriginalImage(Picture('o'));
    // The checked flag, the digest flag and the zip property are set on the source entry only to
    // show that the favourite does not take them.
    entry->SetChecked(true);
    entry->SetIncludeInEmailDigest(true);
    entry->GetEntryProperties()->SetPropValue(QStringLiteral("zip"), QStringLiteral("94103"));
    // The note text holds a comma and double quotes so the row's escaping is tested on it too.
    const auto favourite = std::make_shared<TFavourite>(std::weak_ptr<TSearch>(), *entry,
                                                        QStringLiteral("call after 5, \"ask for Al\""));
    // Assign copies the ad, not the list state nor the properties.
    EXPECT_EQ(favourite->GetLink(), entry->GetLink());
    // The picture is part of the ad, so the favourite does take it.
    EXPECT_EQ(favourite->GetOriginalImage(), Picture('o'));
    EXPECT_FALSE(favourite->GetChecked());
    EXPECT_FALSE(favourite->GetIncludeInEmailDigest());
    EXPECT_FALSE(favourite->GetEntryProperties()->HasProp(QStringLiteral("zip")));

    auto insert = PrepareEntriesInsert(fStorage->SQLLiteDB());
    // Search id 3 and the favourite type select this row in the Read below.
    favourite->SaveToDBEntries(insert, 3, kEntryTypeFavorite);
    const auto rows = Read<TFavourite>(3, kEntryTypeFavorite);
    ASSERT_EQ(rows.size(), 1u);
    // The note comes back from the row with its quotes intact.
    EXPECT_EQ(rows[0]->GetNote(), QStringLiteral("call after 5, \"ask for Al\""));
    EXPECT_EQ(rows[0]->GetContact(), QStringLiteral("seller@example.com"));
    EXPECT_EQ(rows[0]->GetOriginalImage(), Picture('o'));
    // As the interface sees it.
    const IFavoritePtr asInterface = rows[0];
    const IEntryPtr asEntry = asInterface;
    EXPECT_EQ(asEntry->GetLink(), favourite->GetLink());
}

// The properties bag is made when first asked for; what is stored, read back and shown must be what
// a bag made at once gave: the contact and phone lines after a save, the text of a row as its bag.
TEST_F(EntryStoreTest, PropertiesMadeOnFirstUseStoreAndReadAsAnEagerBag) {
    // The exact text the bag gives for the sample's contact and phone: one key=value line each,
    // ended by CR LF.
    const QString contactAndPhone =
        QStringLiteral("contact=seller@example.com\r\nphone_number=415-555-0100\r\n");
    const auto fresh = std::make_shared<TEntry>(std::weak_ptr<TSearch>(), SampleData());
    {
        auto insert = PrepareEntriesInsert(fStorage->SQLLiteDB());
        // The entry's bag has not been asked for before this save. The props column must still
        // hold the contact and phone lines.
        fresh->SaveToDBEntries(insert, 4, kEntryTypeSearchResult);
        // Saved twice: the second row is the same, whether the bag exists by then or not.
        fresh->SaveToDBEntries(insert, 4, kEntryTypeSearchResult);
    }
    // RawText reads the first row, which is the one saved before the bag could exist.
    EXPECT_EQ(RawText(QStringLiteral("props")), contactAndPhone);
    // After a save the bag holds the two lines, as it always did.
    EXPECT_EQ(fresh->GetEntryProperties()->ToString(), contactAndPhone);

    // Rows with other properties, with a line break other than CR LF, and with none at all.
    struct TCase {
        const char* Props;
        const char* Contact;
        const char* Shown;
        const char* Mileage;
    };
    // Each case holds a stored props text, the contact read from it, the bag text shown, and the
    // mileage value.
    const TCase cases[] = {
        {"contact=a@b.example\r\nphone_number=@empty@\r\n", "a@b.example",
         "contact=a@b.example\r\nphone_number=@empty@\r\n", ""},
        {"mileage=9\ncontact=x@y.example\ncontact=z@y.example", "z@y.example",
         "mileage=9\r\ncontact=x@y.example\r\ncontact=z@y.example\r\n", "9"},
        {"", "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Props);
        // The table is cleared each round so that Read finds exactly the one row inserted next.
        fStorage->SQLLiteDB().ExecSQL(QStringLiteral("delete from entries"));
        // The row is written by raw SQL with only search id, type, name and props. The props text
        // therefore reaches TEntry unchanged by its own save code.
        auto insert = fStorage->SQLLiteDB().Prepare(
            QStringLiteral("insert into entries (search_id, type, name, props) values (5, ?1, 'n', ?2)"));
        insert.BindText(1, kEntryTypeSearchResult).BindText(2, QString::fromUtf8(c.Props)).Exec();
        const auto rows = Read<TEntry>(5, kEntryTypeSearchResult);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->GetContact(), QString::fromUtf8(c.Contact));
        // The filter text ends with the bag's text, made or not.
        EXPECT_TRUE(rows[0]->GetActiveFilterSearchTextLazy().endsWith(QString::fromUtf8(c.Shown)));
        // Saved again without the bag ever being asked for, then read once more.
        {
            auto again = PrepareEntriesInsert(fStorage->SQLLiteDB());
            // The row is saved under search id 6 without GetEntryProperties having been called on
            // it, so the props text must pass through unparsed yet equal.
            rows[0]->SaveToDBEntries(again, 6, kEntryTypeSearchResult);
        }
        const auto resaved = Read<TEntry>(6, kEntryTypeSearchResult);
        ASSERT_EQ(resaved.size(), 1u);
        const IEntryPropertiesPtr bag = resaved[0]->GetEntryProperties();
        EXPECT_EQ(bag->GetPropValue(QStringLiteral("contact")), QString::fromUtf8(c.Contact));
        EXPECT_EQ(bag->GetPropValue(QStringLiteral("mileage")), QString::fromUtf8(c.Mileage));
        // The resaved bag must print exactly like the bag of the row it came from.
        EXPECT_EQ(bag->ToString(), rows[0]->GetEntryProperties()->ToString());
        // Rows of search 6 are removed so the next case's Read under that id starts empty.
        fStorage->SQLLiteDB().ExecSQL(QStringLiteral("delete from entries where search_id = 6"));
    }
    // A bag handed over replaces the stored text; handing none over gives an empty bag again.
    const auto entry = std::make_shared<TEntry>(std::weak_ptr<TSearch>(), SampleData());
    // A bag made from the text "k=v" is handed over and must be returned as the same object, not a
    // copy.
    auto bag = std::make_shared<TEntryProperties>(QStringLiteral("k=v"));
    entry->SetEntryProperties(bag);
    EXPECT_EQ(entry->GetEntryProperties(), bag);
    // Passing null does not leave the entry without a bag. GetEntryProperties still returns a bag,
    // and its text is empty.
    entry->SetEntryProperties(nullptr);
    ASSERT_NE(entry->GetEntryProperties(), nullptr);
    EXPECT_EQ(entry->GetEntryProperties()->ToString(), QString());
}

// Builds a favourite the older way, as a storage object named fav with one property per field, and
// reads it with the object constructor.
TEST_F(EntryStoreTest, OlderFavouriteObjectFormIsRead) {
    const qint32 id = fStorage->AddObject(QStringLiteral("fav"), 5, QString(), true);
    // The site is stored as its integer value and must map back to ssOodle.
    fStorage->SetObjectProp(id, QStringLiteral("site"), static_cast<qint32>(ssOodle));
    fStorage->SetObjectProp(id, QStringLiteral("name"), QStringLiteral("Old \"fav\" it's"));
    fStorage->SetObjectProp(id, QStringLiteral("link"), QStringLiteral("http://www.oodle.com/view/55/"));
    fStorage->SetObjectProp(id, QStringLiteral("price"), 20.25);
    fStorage->SetObjectProp(id, QStringLiteral("date_str"), QStringLiteral("mar 3"));
    fStorage->SetObjectProp(id, QStringLiteral("visited"), true);
    fStorage->SetObjectProp(id, QStringLiteral("note"), QStringLiteral("old note"));
    {
        // The picture property is inserted by raw SQL so that it is bound as a blob.
        auto blob = fStorage->SQLLiteDB().Prepare(
            QStringLiteral("insert into props (object_id, name, value) values (?1, 'original_image', ?2)"));
        blob.BindInt(1, id).BindBlob(2, Picture('x'));
        blob.Exec();
    }
    // This constructor reads the object's properties from storage by id, rather than an entries
    // row.
    const TFavourite favourite(std::weak_ptr<TSearch>(), *fStorage, id);
    EXPECT_EQ(favourite.GetFromSite(), ssOodle);
    EXPECT_EQ(favourite.GetName(), QStringLiteral("Old \"fav\" it's"));
    EXPECT_EQ(favourite.GetPrice(), 20.25);
    EXPECT_EQ(favourite.GetMonth(), 3);
    EXPECT_EQ(favourite.GetDay(), 3);
    EXPECT_TRUE(favourite.GetVisited());
    // No new property was stored, yet the favourite reads as new. That is the default shown for
    // fresh entries elsewhere in this file.
    EXPECT_TRUE(favourite.GetNew());
    EXPECT_EQ(favourite.GetOriginalImage(), Picture('x'));
    // Only the original picture was stored, so the resized one stays empty.
    EXPECT_TRUE(favourite.GetResizedImage().isEmpty());
    EXPECT_EQ(favourite.GetNote(), QStringLiteral("old note"));
    // Even for an Oodle link the id is taken from its digits: the link ends in /view/55/, giving
    // 55.
    EXPECT_EQ(favourite.GetCraigsID(), 55);
}

// Creates a bare entries table with only the oldest columns, then reads two rows with unusual
// stored values through the row constructor.
TEST(EntryOldStore, RowOfTheOldestLayoutReadsWithDefaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // ReadWriteCreate makes the file in the temporary directory, since none exists yet.
    TSQLiteDatabase db(dir.filePath(QStringLiteral("old.cur")), TSQLiteDatabase::TOpenMode::ReadWriteCreate);
    // The entries table before descriptions, replies, pictures, properties and search links.
    db.ExecSQL(QStringLiteral(
        "CREATE TABLE entries (search_id INTEGER, type TEXT, site INTEGER, date_str TEXT, name TEXT, "
        "price TEXT, location TEXT, category TEXT, link TEXT, has_image TEXT, visited TEXT, new TEXT, "
        "location_id INTEGER);"
        "INSERT INTO entries VALUES (1, 'search_result', 2, 'Jan 5', 'it\x01s', 'n/a', 'Boston', 'cars', "
        "'http://www.oodle.com/x/77/', '-1', '0', '-1', 'none');"
        "INSERT INTO entries VALUES (1, 'search_result', 9, '', 'comma', '12,5', '', '', 'abc', 'True', "
        "'False', '0', 42);"));
    // Both rows are read in insert order from one statement. Each TEntry takes its values from the
    // row the statement is on.
    auto query = db.Prepare(QStringLiteral("select * from entries order by rowid"));
    ASSERT_TRUE(query.Step());
    const TEntry first(std::weak_ptr<TSearch>(), query);
    EXPECT_EQ(first.GetFromSite(), ssOodle);
    EXPECT_EQ(first.GetName(), QStringLiteral("it's"));
    // The stored text n/a reads as 0, not as the -1 a fresh entry has.
    EXPECT_EQ(first.GetPrice(), 0); // not a number
    // The text none in the integer column location_id reads as 0.
    EXPECT_EQ(first.GetLocationID(), 0);
    // Flags stored as -1 read true and 0 read false, as written in this layout.
    EXPECT_TRUE(first.GetHasImage());
    EXPECT_FALSE(first.GetVisited());
    EXPECT_TRUE(first.GetNew());
    EXPECT_FALSE(first.GetReplied());
    // Columns that this layout lacks read as empty values without failing the read.
    EXPECT_TRUE(first.GetDescription().isEmpty());
    EXPECT_TRUE(first.GetSearchUrl().isEmpty());
    EXPECT_TRUE(first.GetImageUrl().isEmpty());
    EXPECT_TRUE(first.GetOriginalImage().isEmpty());
    EXPECT_TRUE(first.GetContact().isEmpty());
    EXPECT_EQ(first.GetEntryProperties()->ToString(), QString());
    EXPECT_EQ(first.GetMonth(), 1);
    EXPECT_EQ(first.GetDay(), 5);
    // The id comes from the digits in the link's path, "/x/77/", even though the site is Oodle.
    EXPECT_EQ(first.GetCraigsID(), 77);

    ASSERT_TRUE(query.Step());
    const TEntry second(std::weak_ptr<TSearch>(), query);
    EXPECT_EQ(second.GetFromSite(), ssLostMyDoggie);
    // The stored "12,5" reads as 12.5, so a comma is taken as the decimal mark.
    EXPECT_EQ(second.GetPrice(), 12.5);
    EXPECT_EQ(second.GetLocationID(), 42);
    // The text True reads as true and False as false, alongside the -1 and 0 forms.
    EXPECT_TRUE(second.GetHasImage());
    EXPECT_FALSE(second.GetVisited());
    EXPECT_FALSE(second.GetNew());
    // An empty date string gives month 0 and day 0.
    EXPECT_EQ(second.GetMonth(), 0);
    EXPECT_EQ(second.GetDay(), 0);
    // A link without digits, "abc", gives id 1.
    EXPECT_EQ(second.GetCraigsID(), 1);
}

// For each link the table gives the expected Craigs id and reply address. The reply address is the
// link's scheme and host, kept as written, then /reply/ and the id.
TEST(Entry, CraigsIDAndReplyAddress) {
    struct Case {
        TSiteSearchEnum site;
        const char* link;
        qint64 id;
        const char* reply;
    };
    const Case cases[] = {
        {ssCraigslist, "http://sfbay.craigslist.org/sfc/cto/123.html", 123,
         "http://sfbay.craigslist.org/reply/123"},
        {ssCraigslist, "https://Boston.Craigslist.ORG/bmw/4999.html", 4999,
         "https://Boston.Craigslist.ORG/reply/4999"},
        {ssCraigslist, "abc", 1, ""},
        {ssCraigslist, "http://x.craigslist.org/a/1.html", 1, ""},
        {ssCraigslist, "http://x.craigslist.org/99999999999999999999.html", 1, ""},
        {ssCraigslist, "http://example.com/ad/500", 500, ""}, // no Craigslist site part
        {ssBackpage, "http://www.backpage.com/ad/600", 600, ""},
    };
    for (const Case& c : cases) {
        const TEntry entry(std::weak_ptr<TSearch>(),
                           TParsedEntry{.Site = c.site, .Link = QString::fromLatin1(c.link)});
        EXPECT_EQ(entry.GetCraigsID(), c.id) << c.link;
        EXPECT_EQ(entry.GetReplyInfoUrl(), QString::fromLatin1(c.reply)) << c.link;
    }
    // An entry made empty and filled later works its id out on first use.
    TEntry empty;
    // A default-built entry with no link answers 1, the same value as an unparsable link.
    EXPECT_EQ(empty.GetCraigsID(), 1);
}

// Each value is set after a valid contact. The cleared cases show that a rejected value empties
// the stored contact instead of leaving the earlier one.
TEST(Entry, SetContactDropsExtractorFailures) {
    struct Case {
        const char* value;
        const char* stored;
    };
    const Case cases[] = {
        {"captcha", ""},
        {"error", ""},
        {"blocked", ""},
        {"blocked-abc@sale.craigslist.org", ""},
        {"BLOCK123@hous.Craigslist.org", ""},
        {"blockbuster@example.com", "blockbuster@example.com"},
        {"abc-123@sale.craigslist.org", "abc-123@sale.craigslist.org"},
        {"a@b.c", "a@b.c"},
    };
    for (const Case& c : cases) {
        TEntry entry;
        entry.SetContact(QStringLiteral("before@example.com"));
        entry.SetContact(QString::fromLatin1(c.value));
        EXPECT_EQ(entry.GetContact(), QString::fromLatin1(c.stored)) << c.value;
    }
}

// A default entry reads as Craigslist, price -1, new, not visited, with month 0. The table then
// checks how date texts split into month and day.
TEST(Entry, DatesSplitAndEmptyDefaults) {
    const TEntry fresh;
    EXPECT_EQ(fresh.GetFromSite(), ssCraigslist);
    EXPECT_EQ(fresh.GetPrice(), -1);
    EXPECT_TRUE(fresh.GetNew());
    EXPECT_FALSE(fresh.GetVisited());
    EXPECT_EQ(fresh.GetMonth(), 0);

    struct Case {
        const char* date;
        int month;
        int day;
    };
    // Traced from the table: letters give the month, case ignored and spaces between letters
    // skipped, and an unknown word gives month 1. The digits after it, joined ("Jul 4 2026" gives
    // 42026), give the day.
    const Case cases[] = {{"Dec 12", 12, 12},
                          {"DEC  3", 12, 3},
                          {"Feb", 2, 1},
                          {"xyz 7", 1, 7},
                          {"", 0, 0},
                          {"jUn 1", 6, 1},
                          {"Sept 4", 1, 4},
                          {"J u n 9", 6, 9},
                          {"Mar 0", 3, 1},
                          {"Apr 007", 4, 7},
                          {"Nov 2147483647", 11, 2147483647},
                          {"Nov 2147483648", 11, 1},
                          {"Oct 99999999999999999999", 10, 1},
                          {"3-14", 1, 314},
                          {"Jul 4 2026", 7, 42026},
                          {"M\xC3\xA9y 7", 1, 7},
                          {"  ", 1, 1}};
    for (const Case& c : cases) {
        const QString date = QString::fromUtf8(c.date);
        const TEntry entry(std::weak_ptr<TSearch>(), TParsedEntry{.Date = date});
        EXPECT_EQ(entry.GetMonth(), c.month) << c.date;
        EXPECT_EQ(entry.GetDay(), c.day) << c.date;
        // The same as the general date helpers give.
        QString month;
        int day = 0;
        // The entry's split must match the shared helpers, except for the empty date, where the
        // entry keeps its 0 defaults.
        DisassambleCraigsDate(date, month, day);
        if (!date.isEmpty()) {
            EXPECT_EQ(entry.GetMonth(), CraigsMonthToInt(month)) << c.date;
            EXPECT_EQ(entry.GetDay(), day) << c.date;
        }
    }
}

// The entry text can only be set while it is empty. The filter text is built on first call from
// the ad's fields and its properties bag, then kept.
TEST(Entry, TextsAreSetOnceAndFilterTextIsBuiltOnce) {
    TEntry entry(std::weak_ptr<TSearch>(), TParsedEntry{.Site = ssOodle,
                                                        .Date = QStringLiteral("Dec 12"),
                                                        .Name = QStringLiteral("2004 HONDA CIVIC LX"),
                                                        .Price = 1500,
                                                        .LocationString = QStringLiteral("Boston"),
                                                        .CategoryString = QStringLiteral("cars")});
    entry.SetEntryTextIfEmpty(QStringLiteral("first"));
    // The second set is ignored because the text is no longer empty.
    entry.SetEntryTextIfEmpty(QStringLiteral("second"));
    EXPECT_EQ(entry.GetEntryText(), QStringLiteral("first"));

    entry.GetEntryProperties()->SetPropValue(QStringLiteral("color"), QStringLiteral("red"));
    // The text holds date, name, price, location, category, site name and the bag's lines, in that
    // order and joined by spaces.
    EXPECT_EQ(entry.GetActiveFilterSearchTextLazy(),
              QStringLiteral("Dec 12 2004 HONDA CIVIC LX 1500 Boston cars Oodle color=red\r\n"));
    entry.GetEntryProperties()->SetPropValue(QStringLiteral("color"), QStringLiteral("blue"));
    // After the property changes, the kept filter text still shows the old value, because it is
    // not rebuilt.
    EXPECT_TRUE(entry.GetActiveFilterSearchTextLazy().contains(QStringLiteral("red")));
}

// Checks that ToJson writes the keys in a fixed order with numbers and strings as expected, and
// that the output parses as JSON.
TEST(Entry, JsonHasItsPairsInOrderWithTheirTypes) {
    TEntry entry(std::weak_ptr<TSearch>(), SampleData());
    entry.SetOriginalImage(QByteArray("\xFF\xD8jpeg", 6));
    entry.GetEntryProperties()->SetPropValue(QStringLiteral("zip"), QStringLiteral("94103"));
    const QString json = entry.ToJson();
    // The name keeps "~" and the non-ASCII letter here, unlike the stored row, and its quotes are
    // escaped for JSON.
    EXPECT_TRUE(json.startsWith(QStringLiteral(
        "{\"site\":0,\"searchUrl\":\"http://sfbay.craigslist.org/search/cto?query=civic&s=100\","
        "\"dateStr\":\"Dec 12\",\"name\":\"Bob's \\\"mint\\\" Civic ~ très propre\",\"price\":1500.5,")))
        << json.toStdString();
    const QStringList keys = {"site",
                              "searchUrl",
                              "dateStr",
                              "name",
                              "price",
                              "location",
                              "category",
                              "link",
                              "hasImage",
                              "isVisited",
                              "isNew",
                              "locationId",
                              "description",
                              "isReplied",
                              "imageUrl",
                              "originalImageData",
                              "resizedImageData",
                              "props"};
    // Each key is searched from the position of the previous one, so a key out of order is not
    // found at or after that position and fails.
    qsizetype at = 0;
    for (const QString& key : keys) {
        const qsizetype found = json.indexOf(QLatin1Char('"') + key + QStringLiteral("\":"), at);
        // The found position must be at least the previous one, since indexOf returns -1 when the
        // key is missing.
        ASSERT_GT(found, at - 1) << key.toStdString();
        at = found;
    }
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // No keys beyond the listed eighteen may appear.
    ASSERT_EQ(object.size(), keys.size());
    EXPECT_TRUE(object.value(QStringLiteral("site")).isDouble());
    EXPECT_TRUE(object.value(QStringLiteral("locationId")).isDouble());
    EXPECT_EQ(object.value(QStringLiteral("locationId")).toInt(), 100);
    // Flags go out as the strings -1 and 0, not as JSON booleans, while site and locationId are
    // numbers.
    EXPECT_EQ(object.value(QStringLiteral("hasImage")).toString(), QStringLiteral("-1"));
    EXPECT_EQ(object.value(QStringLiteral("isVisited")).toString(), QStringLiteral("0"));
    EXPECT_EQ(object.value(QStringLiteral("isNew")).toString(), QStringLiteral("-1"));
    EXPECT_EQ(object.value(QStringLiteral("description")).toString(), SampleData().Description);
    // The picture's bytes go out as text, and the empty resized picture as an empty string.
    EXPECT_EQ(object.value(QStringLiteral("originalImageData")).toString(), QStringLiteral("/9hqcGVn"));
    EXPECT_EQ(object.value(QStringLiteral("resizedImageData")).toString(), QString());
    EXPECT_EQ(object.value(QStringLiteral("props")).toString(), QStringLiteral("zip=94103\r\n"));
}

// An entry's place is looked up through its search's places by location id, and an entry without a
// search has none.
TEST(Entry, PlaceComesFromTheSearchesPlacesOnce) {
    // The test world supplies a search with known places. The false argument is passed through as
    // the world requires.
    searchtest::TWorld world(false);
    const TSearchPtr search = world.NewSearch();
    const auto at = [&search](qint32 aLocationID) {
        return std::make_shared<TEntry>(search, TParsedEntry{.LocationID = aLocationID});
    };
    ASSERT_NE(at(100)->GetPlace(), nullptr);
    EXPECT_EQ(at(100)->GetPlace()->Name(), QStringLiteral("New York City"));
    // The old id of Jersey City.
    EXPECT_EQ(at(2369)->GetPlace(), world.Place(1686));
    // An unknown id gives null rather than a default place.
    EXPECT_EQ(at(123456)->GetPlace(), nullptr);
    const TEntry alone(std::weak_ptr<TSearch>(), TParsedEntry{.LocationID = 100});
    EXPECT_EQ(alone.GetPlace(), nullptr);
    // A copy looks its own place up.
    const TEntry copy(search, *at(1000));
    EXPECT_EQ(copy.GetPlace(), world.Place(1000));
}

// The compact form puts /fb after the host and drops a trailing .html, matched without regard to
// case. The host is lowercased and its domain becomes craigslist.org.
TEST(Entry, CompactCraigslistLink) {
    EXPECT_EQ(CraigslistCompactLink(QStringLiteral("http://sfbay.craigslist.org/sfc/cto/123.html")),
              QStringLiteral("http://sfbay.craigslist.org/fb/sfc/cto/123"));
    // Only the .HTML before the query is removed; the .html inside the query stays.
    EXPECT_EQ(CraigslistCompactLink(QStringLiteral("https://toronto.CRAIGSLIST.ca/tor/ctd/9.HTML?x=1.html")),
              QStringLiteral("https://toronto.craigslist.org/fb/tor/ctd/9?x=1.html"));
    // A link that is not on Craigslist comes back unchanged.
    EXPECT_EQ(CraigslistCompactLink(QStringLiteral("http://example.com/ad")),
              QStringLiteral("http://example.com/ad"));
}

// ---------------------------------------------------------------------------------------------
// Downloads through the sites' shared clients, against a local server standing in for the sites.

namespace {

// Runs a local HTTP server with fixed routes and points the Craigslist host settings and the
// shared site clients at it. Each request's path and Host header are recorded under fMutex.
class EntryDownloadPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // Handlers run on the server's threads, so the record is appended under the lock.
        const auto record = [this](const httplib::Request& aRequest) {
            const std::lock_guard lock(fMutex);
            fPaths.push_back(aRequest.path);
            fHosts.push_back(aRequest.get_header_value("Host"));
        };
        // The page of ad 4812345678 in compact form. Its content uses HTML entities so the tests
        // can see them decoded.
        fServer.Server().Get("/fb/sfc/cto/4812345678", [record](const httplib::Request& q,
                                                                httplib::Response& r) {
            record(q);
            r.set_content("<html>Tom &amp; Jerry&#39;s car &lt;ok&gt;</html>", "text/html; charset=utf-8");
        });
        fServer.Server().Get("/reply/4812345678", [record](const httplib::Request& q, httplib::Response& r) {
            record(q);
            r.set_content("<b>reply by email:</b> a&#64;b.com &amp; call", "text/html");
        });
        fServer.Server().Get("/ad/42", [record](const httplib::Request& q, httplib::Response& r) {
            record(q);
            r.set_content("caf\xC3\xA9 &amp; more", "text/html; charset=utf-8");
        });
        // The page and reply panel of an ad that are held while the test says so.
        fServer.Server().Get(
            "/(fb/sfc/cto|reply)/4899999999", [this](const httplib::Request&, httplib::Response& r) {
                std::unique_lock lock(fHoldMutex);
                ++fHeld;
                fHoldChanged.wait_for(lock, std::chrono::seconds(60), [this] { return !fHold; });
                --fHeld;
                r.set_content("held page", "text/html");
            });
        fServer.Start();
        // A port of 0 would mean the server did not start. The tests build their links from this
        // port.
        ASSERT_GT(fServer.Port(), 0);
        const QString local = QStringLiteral("localhost:") + QString::number(fServer.Port());
        // Links of the ads keep their Craigslist site part; the main domain points here, and
        // curl reaches every "*.localhost" name on the loopback address.
        OverrideSiteHosts(ssCraigslist, {local, local, local});
        fClients = std::make_shared<TSharedHttpClients>();
        fClients->SetSiteClient(ssCraigslist,
                                std::make_shared<TVHttpClient>(nullptr, false, false, 1, 30000));
        fClients->SetSiteClient(ssBackpage, std::make_shared<TVHttpClient>(nullptr, false, false, 1, 30000));
        // The downloads in TEntry use these clients. The test clears them again in TearDown.
        SetCurrentSharedHttpClients(fClients);
    }
    void TearDown() override {
        // The held handler is released first, so no server thread stays blocked while the fixture
        // is torn down.
        Hold(false);
        SetCurrentSharedHttpClients(nullptr);
        ResetSiteHosts();
    }
    QString Port() const { return QString::number(fServer.Port()); }
    void Hold(bool aHold) {
        const std::lock_guard lock(fHoldMutex);
        fHold = aHold;
        fHoldChanged.notify_all();
    }
    // The number of handler calls currently blocked in the held route, read under its mutex.
    int Held() {
        const std::lock_guard lock(fHoldMutex);
        return fHeld;
    }
    // Returns a copy under the lock, so the caller can compare it while the server keeps running.
    std::vector<std::string> Paths() {
        const std::lock_guard lock(fMutex);
        return fPaths;
    }

    TLocalHttpServer fServer;
    std::shared_ptr<TSharedHttpClients> fClients;
    std::mutex fMutex;
    std::vector<std::string> fPaths;
    std::vector<std::string> fHosts;
    std::mutex fHoldMutex;
    std::condition_variable fHoldChanged;
    // Starts false so that the held route only blocks in tests that call Hold(true).
    bool fHold = false;
    // Incremented and decremented by the held route under fHoldMutex.
    int fHeld = 0;
};

} // namespace

// The link's host is sfbay.craigslist.localhost. The request goes to the compact path on the main
// domain with the sfbay part kept, and the entities in the page are decoded.
TEST_F(EntryDownloadPeer, CraigslistPageIsReadInItsCompactFormOnTheMainDomainOnce) {
    TEntry entry(std::weak_ptr<TSearch>(),
                 TParsedEntry{.Site = ssCraigslist,
                              .Link = QStringLiteral("http://sfbay.craigslist.localhost:") + Port() +
                                      QStringLiteral("/sfc/cto/4812345678.html")});
    EXPECT_EQ(entry.GetEntryText(), QStringLiteral("<html>Tom & Jerry's car <ok></html>"));
    // The second call returns the same text, and the single recorded path shows no second request
    // was made.
    EXPECT_EQ(entry.GetEntryText(), QStringLiteral("<html>Tom & Jerry's car <ok></html>"));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/fb/sfc/cto/4812345678"}));
    // fHosts is read under the same lock that the handler writes it with.
    const std::lock_guard lock(fMutex);
    EXPECT_EQ(fHosts.at(0), "sfbay.localhost:" + Port().toStdString());
}

TEST_F(EntryDownloadPeer, ReplyPanelIsReadFromTheReplyAddressOnce) {
    TEntry entry(std::weak_ptr<TSearch>(),
                 TParsedEntry{.Site = ssCraigslist,
                              .Link = QStringLiteral("http://sfbay.craigslist.localhost:") + Port() +
                                      QStringLiteral("/sfc/cto/4812345678.html")});
    EXPECT_EQ(entry.GetReplyInfoUrl(), QStringLiteral("http://sfbay.craigslist.localhost:") + Port() +
                                           QStringLiteral("/reply/4812345678"));
    // The &#64; and &amp; entities come back as @ and &, and the second call is answered without a
    // new request.
    EXPECT_EQ(entry.GetEntryContactInfoText(), QStringLiteral("<b>reply by email:</b> a@b.com & call"));
    EXPECT_EQ(entry.GetEntryContactInfoText(), QStringLiteral("<b>reply by email:</b> a@b.com & call"));
    EXPECT_TRUE(entry.GetEntryContactInfoLastError().isEmpty());
    // Only the reply route was asked for. The page itself is not fetched when the panel is read.
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/reply/4812345678"}));
}

// Non-Craigslist links are fetched as they are. A 404 and a non-HTTP scheme give empty text, and
// the single recorded path shows neither reached the server.
TEST_F(EntryDownloadPeer, OtherSitesReadTheLinkAsItIsAndFailuresGiveEmptyText) {
    TEntry entry(std::weak_ptr<TSearch>(),
                 TParsedEntry{.Site = ssBackpage, .Link = fServer.Url(QStringLiteral("/ad/42"))});
    // The UTF-8 bytes of the page are read as é by the charset in the response.
    EXPECT_EQ(entry.GetEntryText(), QStringLiteral("café & more"));
    // No reply panel for other sites, and nothing is asked for it.
    EXPECT_EQ(entry.GetEntryContactInfoText(), QString());

    TEntry missing(std::weak_ptr<TSearch>(),
                   TParsedEntry{.Site = ssBackpage, .Link = fServer.Url(QStringLiteral("/gone"))});
    EXPECT_EQ(missing.GetEntryText(), QString());
    // A link of another scheme is never fetched.
    TEntry file(std::weak_ptr<TSearch>(),
                TParsedEntry{.Site = ssBackpage, .Link = QStringLiteral("file:///etc/passwd")});
    EXPECT_EQ(file.GetEntryText(), QString());
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/ad/42"}));
}

// The preview's reader and another reader (an export) may read the same ad at once. When the other
// read is stopped, its empty text neither replaces a text stored meanwhile nor stands for the page:
// a later read gives the page.
TEST_F(EntryDownloadPeer, AStoppedReadNeverReplacesAStoredTextNorStandsForThePage) {
    // Each case runs the page or the reply panel, with or without a text stored while the read is
    // held.
    struct TCase {
        const char* Name;
        bool ReplyPanel;
        bool StoredMeanwhile;
    };
    const TCase cases[] = {
        {"the page, stored meanwhile", false, true},
        {"the page, nothing stored", false, false},
        {"the reply panel, stored meanwhile", true, true},
        {"the reply panel, nothing stored", true, false},
    };
    const QString stored = QStringLiteral("<html>stored by the preview</html>");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEntry entry(std::weak_ptr<TSearch>(),
                     TParsedEntry{.Site = ssCraigslist,
                                  .Link = QStringLiteral("http://sfbay.craigslist.localhost:") + Port() +
                                          QStringLiteral("/sfc/cto/4899999999.html")});
        // Chooses which of the two reads to run for this case; the same lambda is reused for the
        // later plain read.
        const auto read = [&entry, &c] {
            return c.ReplyPanel ? entry.GetEntryContactInfoText() : entry.GetEntryText();
        };
        Hold(true);
        std::atomic<bool> stop{false};
        // The read runs on another thread under a stop scope whose predicate keeps it going until
        // stop is set.
        auto reading = std::async(std::launch::async, [&stop, &read] {
            const TDownloadStopScope scope([&stop] { return !stop.load(); });
            return read();
        });
        // Whatever fails below, the read ends before the entry goes.
        const auto ending = qScopeGuard([&] {
            stop = true;
            Hold(false);
            if (reading.valid()) {
                reading.wait();
            }
        });
        // Waits until the server handler is blocked, so the read is known to be in flight before
        // anything is stored or stopped.
        ASSERT_TRUE(WaitFor([this] { return Held() == 1; }, std::chrono::seconds(30)));
        if (c.StoredMeanwhile) {
            if (c.ReplyPanel) {
                entry.SetEntryContactInfoText(stored);
            } else {
                entry.SetEntryTextIfEmpty(stored);
            }
        }
        // Stopping while the server still holds the response makes the read end without the page.
        stop = true;
        ASSERT_EQ(reading.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const QString meanwhile = c.StoredMeanwhile ? stored : QString();
        // The stopped read returns the stored text if there is one and empty otherwise. Its empty
        // result does not overwrite what was stored.
        EXPECT_EQ(reading.get(), meanwhile);
        Hold(false);
        // Waits until the held handler has returned, so its late response cannot be mistaken for
        // the next read.
        ASSERT_TRUE(WaitFor([this] { return Held() == 0; }, std::chrono::seconds(30)));
        // A new read gives the page when nothing was stored. The stopped read's empty text was not
        // kept as the page.
        EXPECT_EQ(read(), c.StoredMeanwhile ? stored : QStringLiteral("held page"));
        // A stopped read records no error for the reply panel.
        EXPECT_TRUE(entry.GetEntryContactInfoLastError().isEmpty());
    }
}

// Plain whole numbers are read without the general number parser; every other form must read as
// the general parser reads it.
TEST(EntryOldStore, StoredPricesReadAsTheStoreReadsNumbers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A table with just the two columns that this test reads, price and visited.
    TSQLiteDatabase db(dir.filePath(QStringLiteral("prices.cur")),
                       TSQLiteDatabase::TOpenMode::ReadWriteCreate);
    db.ExecSQL(QStringLiteral("CREATE TABLE entries (price TEXT, visited TEXT)"));
    // Whole numbers with and without signs, spaces, leading zeros, exponent, comma, empty and
    // overflowing forms, and trailing junk.
    const QStringList prices = {QStringLiteral("1500"),
                                QStringLiteral("-3"),
                                QStringLiteral("0"),
                                QStringLiteral("-0"),
                                QStringLiteral(" 7 "),
                                QStringLiteral("+5"),
                                QStringLiteral("0012"),
                                QStringLiteral("1e3"),
                                QStringLiteral("12,5"),
                                QStringLiteral("-"),
                                QStringLiteral(""),
                                QStringLiteral("999999999999999"),
                                QStringLiteral("12345678901234567890"),
                                QStringLiteral("7x")};
    auto insert = db.Prepare(QStringLiteral("insert into entries values (?1, ?2)"));
    for (const QString& price : prices) {
        // The same text goes into both columns, so each row tests the price parse and the flag
        // parse on one value.
        insert.BindText(1, price).BindText(2, price);
        insert.Exec();
    }
    auto query = db.Prepare(QStringLiteral("select * from entries order by rowid"));
    for (const QString& price : prices) {
        ASSERT_TRUE(query.Step());
        const TEntry entry(std::weak_ptr<TSearch>(), query);
        // Each result must equal the store's own number and flag parsers with the same defaults, 0
        // and false.
        EXPECT_EQ(entry.GetPrice(), StoreStrToFloat(price, 0)) << price.toStdString();
        EXPECT_EQ(entry.GetVisited(), StoreStrToBool(price, false)) << price.toStdString();
    }
}

// Contact details, pictures and page texts are kept apart until first set; setting, clearing and
// copying them must behave as plain fields do.
TEST(Entry, RarelyUsedFieldsSetClearAndCopy) {
    // A default entry starts with these rarely used fields empty, and the error text is empty too.
    TEntry entry;
    EXPECT_TRUE(entry.GetContact().isEmpty());
    EXPECT_TRUE(entry.GetOriginalImage().isEmpty());
    EXPECT_TRUE(entry.GetEntryContactInfoLastError().isEmpty());
    entry.SetContact(QStringLiteral("a@example.com"));
    entry.SetPhoneNumber(QStringLiteral("555"));
    entry.SetOriginalImage(Picture('o'));
    entry.SetResizedImage(Picture('r'));
    entry.SetEntryTextIfEmpty(QStringLiteral("page"));
    // As before, the second page text is ignored because one is already set.
    entry.SetEntryTextIfEmpty(QStringLiteral("other page"));
    entry.SetEntryContactInfoText(QStringLiteral("panel"));
    EXPECT_EQ(entry.GetContact(), QStringLiteral("a@example.com"));
    EXPECT_EQ(entry.GetPhoneNumber(), QStringLiteral("555"));
    EXPECT_EQ(entry.GetOriginalImage(), Picture('o'));
    EXPECT_EQ(entry.GetResizedImage(), Picture('r'));
    EXPECT_EQ(entry.GetEntryText(), QStringLiteral("page"));
    EXPECT_EQ(entry.GetEntryContactInfoText(), QStringLiteral("panel"));

    // An entry without them copied over this one clears the copied ones; the fetched texts stay.
    entry.Assign(TEntry());
    EXPECT_TRUE(entry.GetContact().isEmpty());
    EXPECT_TRUE(entry.GetPhoneNumber().isEmpty());
    EXPECT_TRUE(entry.GetOriginalImage().isEmpty());
    EXPECT_TRUE(entry.GetResizedImage().isEmpty());
    EXPECT_EQ(entry.GetEntryText(), QStringLiteral("page"));
    EXPECT_EQ(entry.GetEntryContactInfoText(), QStringLiteral("panel"));

    TEntry copy;
    // Assigning from a filled entry copies its contact and phone into an entry that had neither.
    copy.Assign(TEntry(std::weak_ptr<TSearch>(), SampleData()));
    EXPECT_EQ(copy.GetContact(), SampleData().Contact);
    EXPECT_EQ(copy.GetPhoneNumber(), SampleData().PhoneNumber);
    // Setting an empty contact clears the copied one.
    copy.SetContact(QString());
    EXPECT_TRUE(copy.GetContact().isEmpty());
}
