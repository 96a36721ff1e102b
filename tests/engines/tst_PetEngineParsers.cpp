// The parsers of the five lost-pet engines over pages written from the sites' row markup: rows with
// and without a picture, reward or date, rows without a title skipped, and an empty and a cut-off
// page that report nothing.
#include "PetEngineTestSupport.h"
#include "uFidoFinderParser.h"
#include "uFoundAndLostPetsParser.h"
#include "uLostMyDoggieParser.h"
#include "uLostPetAtlasParser.h"
#include "uTabbyTrackerParser.h"

#include <gtest/gtest.h>

namespace {

// One engine's case: a fixture page, a factory for a new parser, and the ads that page must yield,
// in page order.
struct TParserCase {
    const char* Fixture;
    const char* FirstRow; // where the first row begins, to cut the page inside it
    std::function<std::unique_ptr<TBaseResultsParser>()> MakeParser;
    std::vector<TRecordedAd> Ads; // none with properties or a phone
};

// The lambda captures nothing and builds a new TParser on each call, so one std::function type can
// hold a factory for any of the five parser classes.
template <class TParser> std::function<std::unique_ptr<TBaseResultsParser>()> Maker() {
    return [] { return std::make_unique<TParser>(); };
}

// Runs four passes per engine on one recorder: the whole page, the same page answered as
// discarded, an empty page, and a page cut inside its first row.
TEST(PetEngineParsers, FixturePages) {
    const TParserCase cases[] = {
        {"lostmydoggie.html",
         "<tr class=\"normal-black-14\"",
         Maker<TLostMyDoggieSiteResultsParser>(),
         {{"", "Buddy & Co - Labrador Retriever - Male & neutered - Springfield, IL - $1,500",
           "/missing-pet-detail.cfm?PetID=4411&src=list", 1500, true, "", "/photos/pets/4411.jpg"},
          {"", "Whiskers - Siamese - Female - Chatham",
           "http://www.lostmydoggie.com/missing-pet-detail.cfm?PetID=4412", -1, false, "", ""}}},
        {"fidofinder.html",
         "<div class=\"resultsrow\"",
         Maker<TFidoFinderSearchSiteResultsParser>(),
         {{"", "Rex & Roll - Male - Black - $250",
           "http://www.fidofinder.com/lost-dog-detail.php?id=901&ref=list", 250, false, "", ""},
          {"", "Daisy - Female", "http://www.fidofinder.com/lost-dog-detail.php?id=902", -1, false, "", ""}}},
        {"tabbytracker.html",
         "<tr height=\"30\"",
         Maker<TTabbyTrackerSiteResultsParser>(),
         {{"", "Mittens & Socks - Tabby & white - Female - $1,000",
           "http://www.tabbytracker.com/lost-cat-detail.php?id=77", 1000, true, "", ""},
          {"", "Shadow - Male", "http://www.tabbytracker.com/lost-cat-detail.php?id=78", -1, false, "", ""}}},
        {"foundandlostpets.html",
         "<tr valign=\"top\" class=\"add_even\"",
         Maker<TFoundAndLostPetsSiteResultsParser>(),
         {{"Mar 15", "Akron, Ohio - Brown & white beagle",
           "http://www.foundandlostpets.com/index.php?item=view_class&id=5521", -1, true,
           "Last seen near the park & school.", "http://www.foundandlostpets.com/uploads/thumbs/5521.jpg"},
          {"Nov 02", "Grey kitten", "http://www.foundandlostpets.com/index.php?item=view_class&id=5522", -1,
           false, "Friendly.", ""}}},
        {"lostpetatlas.html",
         "<tr class=\"odd",
         Maker<TLostPetAtlasSiteResultsParser>(),
         {{"May 07", "Lost Cat - Luna & Sol", "http://www.lostpetatlas.com/pets/luna-&-sol", -1, false, "",
           "http://www.lostpetatlas.com/sites/default/files/imagecache/thumbnail/images/luna-01.JPG"},
          {"", "Found Dog - Max", "http://www.lostpetatlas.com/pets/max", -1, false, "", ""}}},
    };
    for (const TParserCase& c : cases) {
        SCOPED_TRACE(c.Fixture);
        const QString page = SiteFixture(QStringLiteral("pets"), QString::fromLatin1(c.Fixture));
        const auto parser = c.MakeParser();
        // Each Parse starts a new list of reported ads, which is why the cut page below can expect
        // an empty list after earlier passes reported rows.
        TParserRecorder recorder(*parser);
        // Parse returns only the rows counted as added, so with the default pprAdded answer it
        // equals the number of expected ads.
        EXPECT_EQ(recorder.Parse(page), static_cast<int>(c.Ads.size()));
        // ASSERT rather than EXPECT, so the loop below never indexes past the recorded ads.
        ASSERT_EQ(recorder.Ads().size(), c.Ads.size());
        for (std::size_t i = 0; i < c.Ads.size(); ++i) {
            // Ads are compared by position, so a parser that reports rows in a different order
            // fails here even with the right rows.
            ExpectAd(recorder.Ads()[i], c.Ads[i]);
        }

        // An answer of "outside the latest days" is not counted; the rows are still reported.
        recorder.SetAnswer(pprDiscardedNotInLatestDates);
        EXPECT_EQ(recorder.Parse(page), 0);
        EXPECT_EQ(recorder.Ads().size(), c.Ads.size());
        // Puts back pprAdded, so the zeros below come from the pages and not from the answer.
        recorder.SetAnswer(pprAdded);

        // An empty page must give no rows and no error.
        EXPECT_EQ(recorder.Parse(QString()), 0);
        // The cut keeps 120 characters from the start of the first row marker. For example, a
        // marker at 300 gives page.left(420), which ends inside that row.
        const qsizetype firstRow = page.indexOf(QString::fromLatin1(c.FirstRow));
        ASSERT_GE(firstRow, 0);
        // A half-written first row is neither counted nor reported.
        EXPECT_EQ(recorder.Parse(page.left(firstRow + 120)), 0);
        EXPECT_TRUE(recorder.Ads().empty());
    }
}

// Checks how a FoundAndLostPets picture src becomes the ad's ImageUrl when resolved against an
// https page address.
TEST(PetEngineParsers, FoundAndLostPetsPictureLinks) {
    struct TCase {
        const char* Src;
        const char* ImageUrl; // empty: no picture
    };
    const TCase cases[] = {
        // A path goes behind the site's host as every engine's does.
        {"uploads/thumbs/5521.jpg", "http://www.foundandlostpets.com/uploads/thumbs/5521.jpg"},
        {"/uploads/thumbs/5521.jpg", "http://www.foundandlostpets.com/uploads/thumbs/5521.jpg"},
        // The page came over https, and so does a picture link without a scheme.
        {"//img.example/5521.jpg", "https://img.example/5521.jpg"},
        {"http://img.example/5521.jpg", "http://img.example/5521.jpg"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Src);
        // A minimal one-row page with the src placed in the sixth cell, where the parser takes the
        // picture from.
        const QString page =
            QStringLiteral(
                "<table><tr class=\"add_even\"><td>1</td><td>03-15-2013<br/>ID : 5521</td><td>Lost</td>"
                "<td>Dog</td><td>x</td><td><img src=\"%1\"> </td><td>-</td><td>-</td><td>-</td>"
                "<td><b>Beagle</b> Brown.</td></tr></table>")
                .arg(QString::fromLatin1(c.Src));
        TFoundAndLostPetsSiteResultsParser parser;
        TParserRecorder recorder(parser);
        // Every src, refused ones included, still yields exactly one ad, so a refused picture
        // drops only the picture and not the row.
        ASSERT_EQ(
            recorder.Parse(page, QStringLiteral("https://www.foundandlostpets.com/index.php?item=search")),
            1);
        // A javascript: or file: src gives an empty ImageUrl.
        EXPECT_EQ(recorder.Ads()[0].ImageUrl.toStdString(), c.ImageUrl);
        // HasImage is true exactly when an ImageUrl was kept.
        EXPECT_EQ(recorder.Ads()[0].HasImage, *c.ImageUrl != '\0');
    }
}

} // namespace
