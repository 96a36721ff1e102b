// The location map: the map file reader over small files made here and over the shipped maps, the
// hover, selection and zoom of the map, the result counts with their flags, and the map window in
// the preview's tab and on its own, over a real search's results.
#include "GuiTestSupport.h"
#include "MapTestSupport.h"
#include "fMap.h"
#include "uExceptions.h"
#include "uMap.h"
#include "uMapFile.h"
#include "uPlaces.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QtEndian>
#include <gtest/gtest.h>
#include <set>

namespace {
using namespace std::chrono_literals;
using maptest::MapFileBytes;
using maptest::ShippedMaps;
using maptest::WriteFile;

// A 40 x 20 map: location A (10,20,30) fills x 0..19 and has one more pixel at (30,15) outside its
// range; location B (200,0,0) fills x 20..29 of the top half and has a hint but no range.
const QRgb kA = qRgb(10, 20, 30);
// B's key colour; the properties below give it only a hint, so its item keeps a LocationID of -1
// and no ranges, which the hover and selection tests rely on.
const QRgb kB = qRgb(200, 0, 0);

// The location layer: each pixel's colour names a location, and black counts as the sea (the tests
// hover and click at (35,18) and expect no location). A covers 20 x 20 = 400 pixels plus one stray
// pixel, 401 in all.
QImage FixtureLocations() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            image.setPixel(x, y, kA);
        }
    }
    for (int y = 0; y < 10; ++y) {
        for (int x = 20; x < 30; ++x) {
            image.setPixel(x, y, kB);
        }
    }
    // The stray pixel lies outside A's range (0,0,19,19), so the highlight and selection counts of
    // exactly 400 show that only pixels inside a range are painted.
    image.setPixel(30, 15, kA);
    return image;
}

// The visible picture is one flat colour; the tests never read its pixels, they only need it to be
// the same size as the location picture.
QImage FixtureVisible() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(166, 202, 240));
    return image;
}

// The properties mix every case the reader must handle: key words in mixed case with leading
// blanks, CRLF line ends, a second parent_map line that must not replace the first, a colour with
// a component above 255 and a line of no known form.
const QByteArray kFixtureProperties = "parent_map=parent.cur\r\n"
                                      "  ID(10,20,30) = 1000\r\n"
                                      "range(10,20,30)=(0,0,19,19)\r\n"
                                      "hint(10,20,30)=New York City\r\n"
                                      "MAP(10,20,30)=sub.cur\r\n"
                                      "hint(200,0,0)=Nowhere\r\n"
                                      "id(300,0,0)=5\r\n"
                                      "parent_map=second.cur\r\n"
                                      "a line of something else\r\n";

// Each test gets its own temporary folder with fixture.cur written into it and loaded into fMap.
// Every callback is logged to fEvents as a short string, so tests can compare both which callbacks
// fired and in what order.
class MapFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        fMapFile = fDir.filePath(QStringLiteral("fixture.cur"));
        WriteFile(fMapFile, MapFileBytes(FixtureVisible(), FixtureLocations(), kFixtureProperties));
        fMap.OnHint = [this](const QString& aHint) { fEvents << QStringLiteral("hint:") + aHint; };
        fMap.OnCursorChanged = [this](Qt::CursorShape aCursor) {
            fEvents << (aCursor == Qt::PointingHandCursor ? QStringLiteral("cursor:hand")
                                                          : QStringLiteral("cursor:default"));
        };
        fMap.OnPaint = [this](TMap&) { fEvents << QStringLiteral("paint"); };
        fMap.OnMapChanged = [this](const QString& aMap) { fEvents << QStringLiteral("map:") + aMap; };
        // The handlers are set before loading, so anything the load fires is logged too and then
        // cleared below; each test starts from an empty event list.
        fMap.LoadFromFile(fMapFile);
        fEvents.clear();
    }

    // The pixels of a layer that are not transparent.
    static int Painted(const QImage& aLayer) {
        // A pixel counts when its alpha is non-zero, so an untouched layer gives 0 and a fully
        // highlighted A gives 400.
        int painted = 0;
        for (int y = 0; y < aLayer.height(); ++y) {
            for (int x = 0; x < aLayer.width(); ++x) {
                painted += qAlpha(aLayer.pixel(x, y)) != 0 ? 1 : 0;
            }
        }
        return painted;
    }

    // The map file, and the sub.cur that one test writes later, both live in this folder, which is
    // removed when the fixture ends.
    QTemporaryDir fDir;
    QString fMapFile;
    // Members are destroyed in reverse order, so fMap goes before fDir removes the folder it
    // loaded from.
    TMap fMap;
    QStringList fEvents;
};

} // namespace

// ---- The reader

TEST_F(MapFixture, PropertiesGiveIdsRangesHintsAndKeyColours) {
    // Only the first parent_map line counts; the later "second.cur" is ignored.
    EXPECT_EQ(fMap.ParentMap(), "parent.cur");
    EXPECT_EQ(fMap.Size(), QSize(40, 20));
    ASSERT_EQ(fMap.ColorMap().Items().size(), 2u); // the line with 300 names no colour
    const TColorMapItem* a = fMap.ColorMap().Items()[0].get();
    // The key colour packs blue, green and red into one number: for (10,20,30) that is 30*65536 +
    // 20*256 + 10 = 1971210.
    EXPECT_EQ(a->Color, 30 * 65536 + 20 * 256 + 10);
    EXPECT_EQ(a->LocationID, 1000);
    ASSERT_EQ(a->Ranges.size(), 1u);
    EXPECT_EQ(a->Ranges[0], (TRange{0, 0, 19, 19}));
    EXPECT_EQ(a->Hint, "New York City");
    EXPECT_EQ(a->Map, "sub.cur");
    const TColorMapItem* b = fMap.ColorMap().GetItemByColor(KeyColor(200, 0, 0));
    ASSERT_NE(b, nullptr);
    // The hint line creates the item, but with no id line its LocationID stays -1.
    EXPECT_EQ(b->LocationID, -1);
    EXPECT_TRUE(b->Ranges.empty());
    EXPECT_EQ(b->Hint, "Nowhere");
    EXPECT_EQ(fMap.KeyColorAt(25, 5), KeyColor(200, 0, 0));
    // x = 40 is one past the right edge of the 40-pixel-wide map, so the lookup gives -1 rather
    // than reading outside the picture.
    EXPECT_EQ(fMap.KeyColorAt(40, 0), -1);
}

TEST(MapFile, PropertyLinesTable) {
    // Id -2 marks rows expected to produce no item at all; -1 means an item exists but has no id
    // line.
    struct TCase {
        const char* Text;
        qint32 Id;
        int Ranges;
        const char* Hint;
        const char* Parent;
    };
    // Row 3 shows the key word is matched in any case after leading blanks and the value keeps its
    // own blanks. Row 4 uses bare CR line ends, splits only at the first "=", and keeps the blank
    // before " up.cur".
    const TCase cases[] = {
        {"id(1,2,3)=7\n", 7, 0, "", ""},
        {"id(1,2,3)=   7\nrange(1,2,3)=( 0,0 , 5,5)\nrange(1,2,3)=(6,6,7,7)\n", 7, 2, "", ""},
        {"\tHINT(1,2,3)  =  two words  \r\n", -1, 0, "  two words  ", ""},
        {"hint(1,2,3)=a=b\rparent_map = up.cur\r", -1, 0, "a=b", " up.cur"},
        // Blanks inside the colour, a component above 255, a missing "=": not lines of the table.
        {"id(1, 2,3)=7\nid(1,2,256)=8\nid(1,2,3)7\n", -2, 0, "", ""},
        {"", -2, 0, "", ""},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Text);
        TColorMap colorMap;
        // Each row gets a fresh colour map; the function returns the parent map name, empty when
        // no parent_map line matched.
        const QString parent = ParseMapProperties(QString::fromUtf8(row.Text), colorMap);
        EXPECT_EQ(parent, QString::fromUtf8(row.Parent));
        const TColorMapItem* item = colorMap.GetItemByColor(KeyColor(1, 2, 3));
        if (row.Id == -2) {
            EXPECT_TRUE(colorMap.Items().empty());
            continue;
        }
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->LocationID, row.Id);
        EXPECT_EQ(static_cast<int>(item->Ranges.size()), row.Ranges);
        EXPECT_EQ(item->Hint, QString::fromUtf8(row.Hint));
    }
}

TEST(MapFile, PropertyTextEncodings) {
    const QImage picture = FixtureVisible();
    const QByteArray plain = "hint(10,20,30)=S\xC3\xA3o Paulo\r\n";
    // FF FE is the byte-order mark for little-endian UTF-16.
    QByteArray utf16 = "\xFF\xFE";
    const QString text = QStringLiteral("hint(10,20,30)=São Paulo\r\n");
    // The QString's 16-bit code units are copied as they are held in memory, two bytes per
    // character.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The same hint is given three ways: plain UTF-8, UTF-8 behind its EF BB BF mark, and UTF-16.
    // Each must decode to the same "São Paulo".
    for (const QByteArray& properties : {plain, QByteArray("\xEF\xBB\xBF") + plain, utf16}) {
        const TMapFile file =
            ParseMapFile(MapFileBytes(picture, picture, properties), QStringLiteral("x.cur"));
        TColorMap colorMap;
        ParseMapProperties(file.Properties, colorMap);
        ASSERT_EQ(colorMap.Items().size(), 1u);
        EXPECT_EQ(colorMap.Items()[0]->Hint, QStringLiteral("São Paulo"));
    }
}

TEST(MapFile, DamagedFilesRaiseAClearError) {
    const QImage picture = FixtureVisible();
    const QByteArray whole = MapFileBytes(picture, FixtureLocations(), kFixtureProperties);
    // Bytes 2..5 of a BMP file header hold the whole file's size, little-endian, so this is where
    // the first picture ends and the second begins.
    const qsizetype firstLength = qFromLittleEndian<quint32>(whole.constData() + 2);
    QByteArray smaller;
    {
        QBuffer buffer(&smaller);
        buffer.open(QIODevice::WriteOnly);
        // A 20 x 20 bitmap; appended after the 40 x 20 first picture, it gives a file whose two
        // pictures differ in size.
        picture.scaled(20, 20).save(&buffer, "BMP");
    }
    // Each case is damaged at a different stage of reading: no data, no bitmap at all, a cut in
    // either picture, text where the second bitmap should be, and pictures of unequal size.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"no bitmap", QByteArray("id(1,2,3)=4\r\n")},
        {"cut in the first picture", whole.left(firstLength / 2)},
        {"cut in the second picture", whole.left(firstLength + 100)},
        {"second part not a bitmap", whole.left(firstLength) + QByteArray(200, 'x')},
        {"pictures of two sizes", whole.left(firstLength) + smaller},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        try {
            ParseMapFile(bytes, QStringLiteral("/maps/broken.cur"));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The message must start with the path passed to ParseMapFile, quoted, so the user can
            // tell which file is broken.
            EXPECT_TRUE(
                e.Message().startsWith(QStringLiteral("The map file \"/maps/broken.cur\" is damaged: ")))
                << e.Message().toStdString();
        }
    }
    // A file that cannot be opened also raises the same exception type.
    EXPECT_THROW(ReadMapFile(QStringLiteral("/nonexistent/usa.cur")), Exception);
}

TEST(MapFile, AFileSizeOfZeroInTheHeaderIsComputedFromThePicture) {
    const QImage picture = FixtureVisible();
    QByteArray bytes = MapFileBytes(picture, FixtureLocations(), kFixtureProperties);
    const qsizetype firstLength = qFromLittleEndian<quint32>(bytes.constData() + 2);
    // Both size fields are zeroed: the first at offset 2, the second at the second picture's own
    // offset plus 2.
    qToLittleEndian<quint32>(0, bytes.data() + 2);
    qToLittleEndian<quint32>(0, bytes.data() + firstLength + 2);
    // With no stored sizes the parser still has to find the second picture and the text after it;
    // the pixel check and the text prefix prove both were found.
    const TMapFile file = ParseMapFile(bytes, QStringLiteral("x.cur"));
    EXPECT_EQ(file.Locations.pixel(25, 5), kB);
    EXPECT_TRUE(file.Properties.startsWith(QStringLiteral("parent_map=parent.cur")));
}

// ---- Hover, selection, zoom

TEST_F(MapFixture, HoverWithoutARangeShowsTheHintOnly) {
    // (25,5) is inside B. The hint and hand cursor come first, then one paint, while the highlight
    // layer stays empty because B has no range to fill.
    fMap.OnMouseMove(Qt::NoModifier, 25, 5);
    EXPECT_EQ(fEvents, QStringList({"hint:Nowhere", "cursor:hand", "paint"}));
    EXPECT_EQ(Painted(fMap.HighlightLayer()), 0);
    // Moving within the same location repeats hint and cursor, nothing is painted again.
    fEvents.clear();
    // Staying on the same location repeats the hint and the cursor but adds no "paint", so the map
    // is not redrawn on every mouse move.
    fMap.OnMouseMove(Qt::NoModifier, 26, 6);
    EXPECT_EQ(fEvents, QStringList({"hint:Nowhere", "cursor:hand"}));
}

TEST_F(MapFixture, HoverHighlightsTheLocationsPixelsInsideItsRanges) {
    fMap.OnMouseMove(Qt::NoModifier, 3, 3);
    EXPECT_EQ(fEvents, QStringList({"hint:New York City", "cursor:hand", "paint"}));
    EXPECT_EQ(fMap.HighlightLayer().pixel(0, 0), TMap::kHighlightColor);
    EXPECT_EQ(fMap.HighlightLayer().pixel(19, 19), TMap::kHighlightColor);
    // 400 pixels: all of A inside its range, without the stray pixel at (30,15).
    EXPECT_EQ(Painted(fMap.HighlightLayer()), 400); // not (30,15), outside the range, nor B
    fEvents.clear();
    fMap.OnMouseMove(Qt::NoModifier, 35, 18);
    // On the sea the order changes: the old highlight is repainted away first, then the hint is
    // emptied and the cursor reset.
    EXPECT_EQ(fEvents, QStringList({"paint", "hint:", "cursor:default"}));
    EXPECT_EQ(Painted(fMap.HighlightLayer()), 0);
    // 0 means no location is highlighted.
    EXPECT_EQ(fMap.HighlightedColor(), 0);
}

TEST_F(MapFixture, AClickSelectsTheHighlightedLocationOnly) {
    fMap.OnMouseMove(Qt::NoModifier, 3, 3);
    // ToggleSelect acts on the highlighted location, so a mouse move has to come first.
    fMap.ToggleSelect();
    ASSERT_NE(fMap.LatestSelectedItem(), nullptr);
    EXPECT_EQ(fMap.LatestSelectedItem()->LocationID, 1000);
    EXPECT_TRUE(fMap.LatestSelectedItem()->Selected);
    EXPECT_EQ(fMap.SelectionLayer().pixel(5, 5), TMap::kSelectionColor);
    EXPECT_EQ(Painted(fMap.SelectionLayer()), 400);
    // B has no range: selected, but nothing to paint red; A is no longer selected.
    fMap.OnMouseMove(Qt::NoModifier, 25, 5);
    fMap.ToggleSelect();
    // Only one location is selected at a time: selecting B clears A's Selected flag and its red
    // pixels.
    EXPECT_EQ(fMap.SelectedItems().size(), 1u);
    EXPECT_EQ(fMap.LatestSelectedItem()->Hint, "Nowhere");
    EXPECT_FALSE(fMap.ColorMap().Items()[0]->Selected);
    EXPECT_EQ(Painted(fMap.SelectionLayer()), 0);
    // A click on the sea clears the selection.
    fMap.OnMouseMove(Qt::NoModifier, 35, 18);
    fEvents.clear();
    fMap.ToggleSelect();
    EXPECT_EQ(fMap.LatestSelectedItem(), nullptr);
    EXPECT_TRUE(fMap.SelectedItems().empty());
    // Clearing the selection repaints once and fires nothing else.
    EXPECT_EQ(fEvents, QStringList({"paint"}));
}

TEST_F(MapFixture, AMissingSubMapDoesNothingAnExistingOneIsAsked) {
    fMap.OnMouseMove(Qt::NoModifier, 3, 3);
    fEvents.clear();
    // A names sub.cur, but that file does not exist yet, so zooming in does nothing and fires no
    // event.
    fMap.ZoomIn();
    EXPECT_TRUE(fEvents.isEmpty());
    // Passing an item directly skips the highlight; B names no sub-map, so again nothing happens.
    fMap.ZoomIn(fMap.ColorMap().GetItemByColor(KeyColor(200, 0, 0))); // names no sub-map
    EXPECT_TRUE(fEvents.isEmpty());
    // The file's content is never read here; once sub.cur exists, ZoomIn fires the map change with
    // the name as written in the properties.
    WriteFile(fDir.filePath(QStringLiteral("sub.cur")), "x");
    fMap.ZoomIn();
    EXPECT_EQ(fEvents, QStringList({"map:sub.cur"}));
    fEvents.clear();
    // ZoomOut asks for the first parent_map name, "parent.cur", which is never created here.
    fMap.ZoomOut();
    EXPECT_EQ(fEvents, QStringList({"map:parent.cur"}));
}

// ---- Counts and flags

TEST(MapCounts, APlaceCountsItsOwnResultsAndThoseBelowIt) {
    // New York (state) with 3 results of its own and 2 of New York City, a site below it; 4 of
    // California; one result of a place no location shows.
    const auto places = TPlaces::CreateFromFile(criteriatest::Shipped("Places.cur"));
    TPlace* newYork = nullptr;
    TPlace* newYorkCity = nullptr;
    TPlace* california = nullptr;
    // A single pass over every place; for each name the last match is kept.
    for (const auto& place : places->AllPlaces()) {
        newYork = place->Name() == QLatin1String("New York") ? place.get() : newYork;
        newYorkCity = place->Name() == QLatin1String("New York City") ? place.get() : newYorkCity;
        california = place->Name() == QLatin1String("California") ? place.get() : california;
    }
    ASSERT_TRUE(newYork && newYorkCity && california);
    // New York City has to be a child of New York state, because its 2 results are expected inside
    // the state's count: 3 + 2 = 5.
    ASSERT_EQ(newYorkCity->Parent(), newYork);
    std::deque<IEntryPtr> results;
    // Each added entry gets its own link, numbered from 5000 by the queue size, so no two entries
    // are alike; they belong to no search.
    const auto add = [&results](qint32 aPlace, int aCount) {
        for (int i = 0; i < aCount; ++i) {
            TParsedEntry parsed;
            parsed.Name = QStringLiteral("Road bike");
            parsed.Date = QStringLiteral("Mar 3");
            parsed.Link =
                QStringLiteral("http://newyork.craigslist.org/bik/%1.html").arg(results.size() + 5000);
            parsed.LocationID = aPlace;
            results.push_back(std::make_shared<TEntry>(std::weak_ptr<TSearch>(), parsed));
        }
    };
    add(newYork->ID(), 3);
    add(newYorkCity->ID(), 2);
    add(california->ID(), 4);
    // An id that no location on usa.cur shows; the count checks below show this result is left
    // out.
    add(999999, 1);

    TMap map;
    // The flag bitmap is set before results arrive, so that each count can be drawn with its flag.
    map.SetFlagBitmap(GreenFlag());
    map.LoadFromFile(ShippedMaps() + QStringLiteral("usa.cur"));
    map.SetResults(results, places.get());
    // Only two counts: California and New York, since New York City's results go to its state.
    ASSERT_EQ(map.Counts().size(), 2u);
    for (const TMapCount& count : map.Counts()) {
        const TRange& range = count.Item->Ranges.front();
        // Integer halving: a range from 0 to 19 gives a centre of 0 + 19/2 = 9.
        const QPoint centre(range.Left + (range.Right - range.Left) / 2,
                            range.Top + (range.Bottom - range.Top) / 2);
        EXPECT_EQ(count.At, centre);
        // The count's background at the centre, the flag's pole right above it.
        EXPECT_NE(qAlpha(map.ResultsLayer().pixel(centre + QPoint(1, 1))), 0);
        EXPECT_NE(qAlpha(map.ResultsLayer().pixel(centre + QPoint(1, -5))), 0);
        // The centre lies on the location itself.
        EXPECT_EQ(map.KeyColorAt(centre.x(), centre.y()), count.Item->Color);
    }
    // Counts follow the order of the items in the map file, not the order in which the results
    // were added.
    EXPECT_EQ(map.Counts()[0].Item->LocationID, california->ID()); // items in file order
    // The count text carries a blank on each side.
    EXPECT_EQ(map.Counts()[0].Text, " 4 ");
    EXPECT_EQ(map.Counts()[1].Item->LocationID, newYork->ID());
    EXPECT_EQ(map.Counts()[1].Text, " 5 ");

    // Once the filter hides them, the next refresh leaves no count and no flag.
    map.SetResults({}, places.get());
    EXPECT_TRUE(map.Counts().empty());
    // Checking every third pixel in each direction keeps the loop short while still covering the
    // whole layer.
    for (int y = 0; y < map.Size().height(); y += 3) {
        for (int x = 0; x < map.Size().width(); x += 3) {
            ASSERT_EQ(qAlpha(map.ResultsLayer().pixel(x, y)), 0) << x << "," << y;
        }
    }
}

// ---- The shipped maps

TEST(ShippedMaps, TheStatesAndTheirSitesWithRangesHintsAndSubMaps) {
    const auto places = TPlaces::CreateFromFile(criteriatest::Shipped("Places.cur"));
    TMap usa;
    usa.LoadFromFile(ShippedMaps() + QStringLiteral("usa.cur"));
    EXPECT_EQ(usa.ParentMap(), "");
    const TPlace* country = places->UnitedStates();
    ASSERT_NE(country, nullptr);
    // usa.cur must hold one colour item for each child place of the United States.
    ASSERT_EQ(usa.ColorMap().Items().size(), country->Children().size());
    for (const auto& state : usa.ColorMap().Items()) {
        SCOPED_TRACE(state->Hint.toStdString());
        const TPlace* place = places->GetPlaceByID(state->LocationID);
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(place->Parent(), country);
        EXPECT_EQ(state->Hint, place->Name());
        ASSERT_FALSE(state->Ranges.empty());
        const TRange& first = state->Ranges.front();
        // The centre of each state's first range has to fall on that state's own colour, so the
        // centre used for counts and clicks lands on the state.
        EXPECT_EQ(usa.KeyColorAt(first.Left + (first.Right - first.Left) / 2,
                                 first.Top + (first.Bottom - first.Top) / 2),
                  state->Color);
        // Each state must name a sub-map that exists in the shipped folder.
        ASSERT_TRUE(usa.SubMapExists(state.get())) << state->Map.toStdString();

        TMap sub;
        sub.LoadFromFile(ShippedMaps() + state->Map);
        // Sub-maps point back to usa.cur and have the same size, so zooming keeps the picture
        // size.
        EXPECT_EQ(sub.ParentMap(), "usa.cur");
        EXPECT_EQ(sub.Size(), usa.Size());
        std::set<qint32> mapped;
        for (const auto& site : sub.ColorMap().Items()) {
            const TPlace* sitePlace = places->GetPlaceByID(site->LocationID);
            ASSERT_NE(sitePlace, nullptr) << site->LocationID;
            EXPECT_EQ(sitePlace->Parent(), place);
            EXPECT_EQ(site->Hint, sitePlace->Name());
            EXPECT_FALSE(site->Ranges.empty()) << site->Hint.toStdString();
            // Sites are the bottom level: none of them names a further map.
            EXPECT_TRUE(site->Map.isEmpty());
            mapped.insert(site->LocationID);
        }
        // Every site of the state is a region of its map.
        EXPECT_EQ(mapped.size(), place->Children().size());
    }
}

// ---- The window

class MapGui : public ::testing::Test {
protected:
    // The form is given the shipped map folder to load its maps from.
    MapGui()
        : fForm(ShippedMaps()) {
        fTab.resize(600, 357);
    }

    // The map pixel at the centre of the first range of the location with that hint.
    QPoint CentreOf(const QString& aHint) const {
        // Searches the current map's items, so it has to be called again after each zoom. The
        // first item with a matching hint wins.
        for (const auto& item : fForm.CurrentMap()->ColorMap().Items()) {
            if (item->Hint == aHint) {
                const TRange& range = item->Ranges.front();
                return {range.Left + (range.Right - range.Left) / 2,
                        range.Top + (range.Bottom - range.Top) / 2};
            }
        }
        // On no match the test fails, and the default point (0,0) is returned so the caller can
        // still go on.
        ADD_FAILURE() << "no location " << aHint.toStdString();
        return {};
    }

    // Only the file name part, so the checks do not depend on where the shipped maps are
    // installed.
    QString MapName() const { return QFileInfo(fForm.CurrentMap()->FileName()).fileName(); }

    // The preview's tab page; it goes after the window it holds.
    QWidget fTab;
    TformMap fForm;
};

TEST_F(MapGui, EmbeddedZoomsIntoAStateAndBack) {
    QWidget& tab = fTab;
    tab.show();
    // Given a tab, the form shows inside it, and the first call returns true.
    ASSERT_TRUE(fForm.Execute(TMapMode::Results, nullptr, &tab));
    // A second call while the map is already shown returns false.
    EXPECT_FALSE(fForm.Execute(TMapMode::Results, nullptr, &tab)); // already shown
    // Embedded in a tab there is no OK to press.
    EXPECT_FALSE(fForm.actOK->isVisible());
    EXPECT_EQ(MapName(), "usa.cur");
    EXPECT_EQ(fForm.RefreshResults(), 1000); // no campaign
    EXPECT_FALSE(fForm.actZoomOut->isEnabled());
    // usa.cur has no parent, so Zoom Out is off; Zoom In stays off until a state is selected.
    EXPECT_FALSE(fForm.actZoomIn->isEnabled());

    const QPoint texas = CentreOf(QStringLiteral("Texas"));
    QTest::mouseMove(fForm.pbMap, texas);
    EXPECT_TRUE(fForm.lblHint->isVisible());
    EXPECT_EQ(fForm.lblHint->text(), " Texas ");
    // The hint label sits 10 pixels to the right of the mouse.
    EXPECT_EQ(fForm.lblHint->x(), texas.x() + 10);
    EXPECT_EQ(fForm.pbMap->cursor().shape(), Qt::PointingHandCursor);
    // The click selects Texas, and that is what enables Zoom In.
    QTest::mouseClick(fForm.pbMap, Qt::LeftButton, Qt::NoModifier, texas);
    EXPECT_TRUE(fForm.actZoomIn->isEnabled());
    fForm.actZoomIn->trigger();
    // WaitFor polls until the map name changes, so the test does not depend on when the form
    // finishes loading the new map.
    ASSERT_TRUE(criteriatest::WaitFor([this] { return MapName() == QLatin1String("texas.cur"); }));
    // The hint from the old map is hidden after the switch.
    EXPECT_FALSE(fForm.lblHint->isVisible());
    EXPECT_TRUE(fForm.actZoomOut->isEnabled());
    const QPoint austin = CentreOf(QStringLiteral("Austin"));
    QTest::mouseMove(fForm.pbMap, austin);
    EXPECT_EQ(fForm.lblHint->text(), " Austin ");

    // Escape leaves the map in its tab; "Zoom Out" (Ctrl+minus, Ctrl+Page Up) goes back; a double
    // click on a state zooms in.
    QTest::keyClick(fForm.pbMap, Qt::Key_Escape);
    EXPECT_TRUE(fForm.isVisible());
    EXPECT_EQ(fForm.actZoomOut->shortcuts(), QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Minus),
                                                                  QKeySequence(Qt::CTRL | Qt::Key_PageUp)}));
    EXPECT_EQ(fForm.actZoomIn->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    fForm.actZoomOut->trigger();
    ASSERT_TRUE(criteriatest::WaitFor([this] { return MapName() == QLatin1String("usa.cur"); }));
    const QPoint ohio = CentreOf(QStringLiteral("Ohio"));
    QTest::mouseMove(fForm.pbMap, ohio);
    // The move first highlights Ohio, so the double click has a location to zoom into.
    QTest::mouseDClick(fForm.pbMap, Qt::LeftButton, Qt::NoModifier, ohio);
    ASSERT_TRUE(criteriatest::WaitFor([this] { return MapName() == QLatin1String("ohio.cur"); }));
}

TEST_F(MapGui, AMissingParentMapRaisesAndTheMapShownStays) {
    QWidget& tab = fTab;
    tab.show();
    ASSERT_TRUE(fForm.Execute(TMapMode::Results, nullptr, &tab));
    try {
        // No such file exists among the shipped maps, so loading must raise an exception that
        // names it.
        fForm.LoadMap(QStringLiteral("atlantis.cur"));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("atlantis.cur"))) << e.Message().toStdString();
    }
    // The failed load must leave the current map unchanged.
    EXPECT_EQ(MapName(), "usa.cur");
}

TEST_F(MapGui, StandAloneWithOkAndEscape) {
    bool okVisible = false;
    QSize clientSize;
    // The answerer runs once the modal window shows. It records the OK action's visibility and the
    // window size, saves a screenshot, then presses Escape.
    TModalAnswerer answer([&](QWidget& aDialog) {
        okVisible = fForm.actOK->isVisible();
        clientSize = aDialog.size();
        SaveScreenshot(aDialog, QStringLiteral("map-window"));
        QTest::keyClick(&aDialog, Qt::Key_Escape);
    });
    // With no tab the form opens as its own modal window; Escape closes it and Execute returns
    // false.
    EXPECT_FALSE(fForm.Execute(TMapMode::Results, nullptr, nullptr));
    EXPECT_TRUE(okVisible);
    EXPECT_EQ(clientSize, QSize(600, 357));
    // Pressing OK instead makes Execute return true.
    TModalAnswerer ok([this](QWidget&) { fForm.actOK->trigger(); });
    EXPECT_TRUE(fForm.Execute(TMapMode::Results, nullptr, nullptr));
}

TEST_F(MapGui, ARealSearchsResultsOnTheMapAndOnAState) {
    // Per-site counts chosen so that some states add up several sites: California 6 + 3 + 4 = 13,
    // New York 7 + 2 = 9, Texas 4 + 2 = 6.
    maptest::TSearchedCampaign campaign({{QStringLiteral("New York City"), 7},
                                         {QStringLiteral("Buffalo"), 2},
                                         {QStringLiteral("Los Angeles"), 6},
                                         {QStringLiteral("San Diego"), 3},
                                         {QStringLiteral("SF Bay Area"), 4},
                                         {QStringLiteral("Chicago"), 5},
                                         {QStringLiteral("Houston"), 4},
                                         {QStringLiteral("Austin"), 2},
                                         {QStringLiteral("Seattle-Tacoma"), 3},
                                         {QStringLiteral("Denver"), 2},
                                         {QStringLiteral("Atlanta"), 3},
                                         {QStringLiteral("Anchorage / Mat-Su"), 1}});
    // The number the filter lets through is what the map is expected to report.
    const int visible = campaign.Search->Filter().ResultsCount();
    ASSERT_GT(visible, 30);
    QWidget& tab = fTab;
    tab.show();
    ASSERT_TRUE(fForm.Execute(TMapMode::Results, campaign.Search, &tab));
    // RefreshResults returns the number of results it placed.
    EXPECT_EQ(fForm.RefreshResults(), visible);
    QStringList counts;
    for (const TMapCount& count : fForm.CurrentMap()->Counts()) {
        // trimmed() removes the blank padding on each side of the count text.
        counts << count.Item->Hint + QLatin1Char(':') + count.Text.trimmed();
    }
    // Sorted, because counts come in map-file order.
    counts.sort();
    EXPECT_EQ(counts, QStringList({"Alaska:1", "California:13", "Colorado:2", "Georgia:3", "Illinois:5",
                                   "New York:9", "Texas:6", "Washington:3"}));
    QTest::mouseMove(fForm.pbMap, CentreOf(QStringLiteral("Colorado")));
    // The short wait lets the hover repaint before the screenshot.
    QTest::qWait(20);
    SaveScreenshot(tab, QStringLiteral("map-usa"));

    QTest::mouseMove(fForm.pbMap, CentreOf(QStringLiteral("California")));
    // The double click on California opens california.cur, where the counts are split by site.
    QTest::mouseDClick(fForm.pbMap, Qt::LeftButton, Qt::NoModifier, CentreOf(QStringLiteral("California")));
    ASSERT_TRUE(criteriatest::WaitFor([this] { return MapName() == QLatin1String("california.cur"); }));
    counts.clear();
    for (const TMapCount& count : fForm.CurrentMap()->Counts()) {
        counts << count.Item->Hint + QLatin1Char(':') + count.Text.trimmed();
    }
    counts.sort();
    EXPECT_EQ(counts, QStringList({"Los Angeles:6", "SF Bay Area:4", "San Diego:3"}));
    const QPoint la = CentreOf(QStringLiteral("Los Angeles"));
    QTest::mouseMove(fForm.pbMap, la);
    // Los Angeles is selected, then SF Bay Area is hovered, so the screenshot shows a selection
    // and a highlight together.
    QTest::mouseClick(fForm.pbMap, Qt::LeftButton, Qt::NoModifier, la);
    QTest::mouseMove(fForm.pbMap, CentreOf(QStringLiteral("SF Bay Area")));
    QTest::qWait(20);
    SaveScreenshot(tab, QStringLiteral("map-california"));
}
