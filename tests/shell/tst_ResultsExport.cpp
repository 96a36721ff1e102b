// The export's lines and file: the cleaning of values and the formula guard, the price text, the
// header of the ticked columns, only-new, the e-mail rule, a cancelled export (also in the middle of
// a held page), and the file as a spreadsheet's CSV reader sees it.
#include "HttpTestPeers.h"
#include "ResultsTestSupport.h"
#include "TestSupport.h"
#include "uDownload.h"
#include "uEntryJob.h"
#include "uPlaces.h"
#include "uResultsExport.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSettings.h"
#include "uSiteHosts.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using resultstest::TAd;

namespace {

TExportOptions OnlyCaption(const QString& aSeparator = QStringLiteral(",")) {
    TExportOptions options;
    options.Date = options.Price = options.Location = options.Category = options.AdURL = options.Color =
        options.StockNumber = false;
    options.Caption = true;
    options.Separator = aSeparator;
    options.Locale = QLocale::c();
    return options;
}

IEntryPtr Entry(const QString& aTitle, double aPrice = 100, bool aNew = true,
                TSiteSearchEnum aSite = ssCraigslist) {
    TParsedEntry parsed;
    parsed.Name = aTitle;
    parsed.Date = QStringLiteral("Jan 5");
    parsed.Price = aPrice;
    parsed.Link = QStringLiteral("http://newyork.craigslist.org/bik/5001.html");
    parsed.Site = aSite;
    auto entry = std::make_shared<TEntry>(std::weak_ptr<TSearch>(), parsed);
    entry->SetNew(aNew);
    return entry;
}

} // namespace

TEST(ResultsExport, ValuesAreCleanedOfSeparatorsLineBreaksAndDoubleBlanks) {
    struct TCase {
        QString Value;
        QString Expected;
    };
    const TCase cases[] = {
        {QStringLiteral("a,b"), QStringLiteral("a b")},
        {QStringLiteral("a\rb"), QStringLiteral("a b")},
        {QStringLiteral("a\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {QStringLiteral("a  b"), QStringLiteral("a b")},
        {QStringLiteral("a    b"), QStringLiteral("a b")},
        // Two passes only: five blanks leave two.
        {QStringLiteral("a     b"), QStringLiteral("a  b")},
        {QString(), QStringLiteral(" ")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        // Ad text a spreadsheet would run as a formula stays text.
        {QStringLiteral("=HYPERLINK(\"http://x\")"), QStringLiteral("'=HYPERLINK(\"http://x\")")},
        {QStringLiteral("+1 555"), QStringLiteral("'+1 555")},
        {QStringLiteral("-5"), QStringLiteral("'-5")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(SanitizeExportValue(c.Value, QLatin1Char(',')), c.Expected) << c.Value.toStdString();
    }
    // Program-made values such as "---" are left alone.
    EXPECT_EQ(SanitizeExportValue(QStringLiteral("---"), QLatin1Char(','), false), QStringLiteral("---"));
    // Another separator: the comma stays, the tab goes.
    EXPECT_EQ(SanitizeExportValue(QStringLiteral("a,b\tc"), QLatin1Char('\t')), QStringLiteral("a,b c"));
}

TEST(ResultsExport, AdValuesASpreadsheetWouldRunAsAFormulaStayTextWithEverySeparator) {
    struct TCase {
        QString Value;
        bool Guarded;
        // Not a formula but opening with a quote: the whole value as a quoted field.
        QString QuotedAs{};
    };
    const TCase cases[] = {
        // The quotes are the ad's own: a reader takes the quoted field and runs what is inside.
        {QStringLiteral("\"=HYPERLINK(\"\"http://x.example\"\";\"\"y\"\")\""), true},
        {QStringLiteral("\"=1+2\""), true},
        {QStringLiteral("\"@SUM(1;2)\""), true},
        {QStringLiteral("\"\"\"-5\""), true},
        {QStringLiteral(" =1+2"), true},
        {QStringLiteral("\t=1+2"), true},
        {QStringLiteral(" \t \"+1 555"), true},
        {QStringLiteral("\r\n=1+2"), true},
        {QStringLiteral("=1+2"), true},
        {QStringLiteral("@SUM(1;2)"), true},
        {QStringLiteral("-5"), true},
        // Plain text, even with a formula sign further on, is kept as it is.
        {QStringLiteral("Bike = fast"), false},
        {QStringLiteral("\"Quoted\" title -5"), false, QStringLiteral("\"\"\"Quoted\"\" title -5\"")},
        {QStringLiteral("a-b"), false},
        {QStringLiteral("'=1+2"), false},
        // Nothing but quotes and blanks, and nothing at all.
        {QStringLiteral("\"\""), false, QStringLiteral("\"\"\"\"\"\"")},
        {QStringLiteral(" \" \t\" "), false},
        {QString(), false},
    };
    for (const QChar separator : {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'), QLatin1Char('|')}) {
        for (const TCase& c : cases) {
            // Guarding only adds the apostrophe in front of the value cleaned as usual.
            const QString cleaned = SanitizeExportValue(c.Value, separator, false);
            EXPECT_EQ(SanitizeExportValue(c.Value, separator), c.Guarded ? QStringLiteral("'") + cleaned
                                                               : c.QuotedAs.isEmpty() ? cleaned
                                                                                      : c.QuotedAs)
                << c.Value.toStdString() << " separator " << int(separator.unicode());
        }
    }
    // A price is the program's own number ("---" when not above 0), never the ad's text: a negative
    // one gives "---", which stays as it is beside a guarded title.
    TExportOptions options = OnlyCaption(QStringLiteral(";"));
    options.Price = true;
    EXPECT_EQ(ExportToCSV({Entry(QStringLiteral(" \"=1+2\""), -5)}, options, {}).value(1),
              QStringLiteral("' \"=1+2\";---"));
}

// Whatever separator is typed, each line splits into its cells in a spreadsheet's CSV reader (which
// honours quoted fields) and no cell reads as a formula. Only a comma, a semicolon, a tab or "|"
// separates; anything else (the blank and the apostrophe that the cleaning and the guard write, the
// field quote, a character of links or e-mail addresses, a comma that is the decimal separator)
// gives way to the list separator.
TEST(ResultsExport, EverySeparatorGivesLinesThatSplitIntoTheirCellsAndNoCellReadsAsAFormula) {
    struct TCase {
        const char* Name;
        QString Typed;
        QLocale Locale;
        QChar Used;
    };
    const QLocale german(QLocale::German);
    const TCase cases[] = {
        {"comma", QStringLiteral(","), QLocale::c(), QLatin1Char(',')},
        {"semicolon", QStringLiteral(";"), QLocale::c(), QLatin1Char(';')},
        {"tab", QStringLiteral("\t"), QLocale::c(), QLatin1Char('\t')},
        {"bar", QStringLiteral("|"), QLocale::c(), QLatin1Char('|')},
        {"tab, decimal comma", QStringLiteral("\t"), german, QLatin1Char('\t')},
        {"bar, decimal comma", QStringLiteral("|"), german, QLatin1Char('|')},
        // The decimal separator of the prices, and what links and e-mail addresses hold.
        {"comma, decimal comma", QStringLiteral(","), german, QLatin1Char(';')},
        {"hash", QStringLiteral("#"), QLocale::c(), QLatin1Char(',')},
        {"at sign, decimal comma", QStringLiteral("@"), german, QLatin1Char(';')},
        {"blank", QStringLiteral(" "), QLocale::c(), QLatin1Char(',')},
        {"apostrophe", QStringLiteral("'"), QLocale::c(), QLatin1Char(',')},
        {"double quote", QStringLiteral("\""), QLocale::c(), QLatin1Char(',')},
        {"blank, decimal comma", QStringLiteral(" "), german, QLatin1Char(';')},
        {"apostrophe, decimal comma", QStringLiteral("'"), german, QLatin1Char(';')},
        // The list separator itself, as an empty box gives it.
        {"none typed", QString(), QLocale::c(), QLatin1Char(',')},
        {"none typed, decimal comma", QString(), german, QLatin1Char(';')},
    };
    const QStringList titles = {
        QStringLiteral("Nice bike =1+1"),
        QStringLiteral("=1+1"),
        QStringLiteral(" +1 555 0100"),
        QStringLiteral("-5 off"),
        QStringLiteral("@SUM(1;2)"),
        QStringLiteral("\"=HYPERLINK(\"\"http://x.example\"\";\"\"y\"\")\""),
        QStringLiteral("\"Big sale, today"),
        QStringLiteral("\"12\" wheels\" like new"),
        QStringLiteral("it's a 'deal'; really, ok"),
        QStringLiteral("'=1+1"),
        QStringLiteral("tabs\tand  blanks"),
    };
    std::vector<IEntryPtr> entries;
    for (int i = 0; i < titles.size(); ++i) {
        TParsedEntry parsed;
        parsed.Name = titles[i];
        parsed.Date = QStringLiteral("Jan 5");
        parsed.Price = 1500.25;
        parsed.LocationString = QStringLiteral("Brooklyn, NY 'east'");
        parsed.CategoryString = QStringLiteral("=bikes; parts");
        parsed.Link = QStringLiteral("http://newyork.craigslist.org/bik/%1.html").arg(5000 + i);
        entries.push_back(std::make_shared<TEntry>(std::weak_ptr<TSearch>(), parsed));
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // One case; a failed ASSERT ends only its own case.
    const auto check = [&](const TCase& c) {
        TExportOptions options;
        options.Separator = c.Typed;
        options.Locale = c.Locale;
        const QChar used = ExportSeparator(options);
        EXPECT_EQ(used, c.Used);
        const QString file = folder.filePath(QStringLiteral("%1.csv").arg(QString::fromLatin1(c.Name)));
        SaveExportLines(ExportToCSV(entries, options, {}), file);
        // The file's rows as a spreadsheet's CSV reader takes them apart.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv,sys,json\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                     "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))"),
                      file, QString(used)});
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        ASSERT_EQ(rows.size(), titles.size() + 1);
        EXPECT_EQ(rows[0].toArray().size(), 8);
        for (int i = 1; i < rows.size(); ++i) {
            const QJsonArray cells = rows[i].toArray();
            ASSERT_EQ(cells.size(), 8) << "line " << i;
            // Nothing shifted: the date and the link stand in their own cells.
            EXPECT_EQ(cells[0].toString(), QStringLiteral("Jan 5")) << "line " << i;
            EXPECT_EQ(cells[5].toString(), entries[static_cast<size_t>(i - 1)]->GetLink()) << "line " << i;
            for (const QJsonValue& cell : cells) {
                // What a spreadsheet looks at: the cell's first character after blanks, tabs and quotes.
                const QString text = cell.toString();
                const auto first = std::find_if(text.begin(), text.end(), [](QChar aChar) {
                    return aChar != QLatin1Char(' ') && aChar != QLatin1Char('\t') &&
                           aChar != QLatin1Char('"');
                });
                EXPECT_TRUE(first == text.end() || !QStringLiteral("=+-@").contains(*first))
                    << "line " << i << ": " << text.toStdString();
            }
        }
        // A title without the separator comes out whole, its quotes too.
        EXPECT_EQ(rows[8].toArray()[1].toString(), QStringLiteral("\"12\" wheels\" like new"));
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        check(c);
    }
}

// Every field loses its separators, the program's own values too: a separator that one of them
// holds would change it (a link's query "?lang=en+us" written " lang=en+us", an e-mail address
// without its "@", a longitude -86.8 written " 86.8"). Only a comma, a semicolon, a tab or "|"
// separates the columns, and a comma only where it is not the decimal separator of the prices;
// anything else typed gives way to the list separator, and the values come out whole either way.
TEST(ResultsExport, OnlyACommaSemicolonTabOrBarSeparatesAndTheProgramsOwnValuesComeOutWhole) {
    const auto places = TPlaces::CreateFromFile(FixturePath(QStringLiteral("search/Places.xml")));
    auto services = std::make_shared<TSearchServices>();
    services->Places = places.get();
    const auto search = TSearch::Create(services);
    // What the program writes of an ad, each value as it stands in the ad.
    struct TAdValues {
        QString Date;
        double Price;
        QString Link;
        QString Contact;
        QString StockNumber;
    };
    const TAdValues ads[] = {
        {QStringLiteral("2026-01-05 14:30"), 1500.25,
         QStringLiteral("https://newyork.craigslist.org/brk/bik/d/road-bike/7012345678.html?lang=en+us"),
         QStringLiteral("ann.lee_99@mail.example"), QStringLiteral("#A-17")},
        // A price too large for plain digits comes in the exponent form: a letter and a "+".
        {QStringLiteral("Jan 5"), 1e20,
         QStringLiteral("http://") + SiteHost(ssFoundAndLostPets) +
             QStringLiteral("/index.php?item=view_class&id=4711"),
         QStringLiteral("o.brien+bikes@h.example"), QStringLiteral("B_2")},
        {QStringLiteral("Jan 6"), 80,
         QStringLiteral("https://h.example/~ann/road_bike%202.html?ref=ann@h.example&x=1#photos"),
         QStringLiteral("bob~b%c@h.example"), QStringLiteral("50%_off&more?")},
    };
    // Brooklyn lies at 40.6943, -73.9903.
    std::vector<IEntryPtr> entries;
    for (const TAdValues& values : ads) {
        TParsedEntry parsed;
        parsed.Name = QStringLiteral("Road bike");
        parsed.Date = values.Date;
        parsed.Price = values.Price;
        parsed.Link = values.Link;
        parsed.Contact = values.Contact;
        parsed.LocationID = 1000;
        const auto entry = std::make_shared<TEntry>(search, parsed);
        entry->GetEntryProperties()->SetPropValue(QStringLiteral("stock_number"), values.StockNumber);
        entries.push_back(entry);
    }
    TExportOptions options;
    options.Caption = options.Location = options.Category = options.Color = false;
    options.Latitude = options.Longitude = true;
    options.Contact = options.ContactPersonal = true;
    // The values as the program makes them, before any separator is put between them.
    const QStringList header = {"Date",          "Price",  "Latitude", "Longitude",
                                "Email address", "Ad URL", "Stock #"};
    const auto values = [&ads](const QLocale& aLocale) {
        const QString decimal = aLocale.decimalPoint();
        const QString prices[] = {QStringLiteral("1500") + decimal + QStringLiteral("25"),
                                  aLocale.toString(1e20, 'g', 15), QStringLiteral("80")};
        std::vector<QStringList> lines;
        for (std::size_t i = 0; i < std::size(ads); ++i) {
            lines.push_back({ads[i].Date, prices[i], "40.6943", "-73.9903", ads[i].Contact, ads[i].Link,
                             ads[i].StockNumber});
        }
        return lines;
    };
    const QLocale english = QLocale::c();
    const QLocale german(QLocale::German);
    struct TCase {
        QString Typed;
        QLocale Locale;
        bool Refused;
    };
    const TCase cases[] = {
        // The separators, each with either decimal separator: the limits of the short list.
        {QStringLiteral(","), english, false},
        {QStringLiteral(";"), english, false},
        {QStringLiteral(";"), german, false},
        {QStringLiteral("\t"), english, false},
        {QStringLiteral("\t"), german, false},
        {QStringLiteral("|"), english, false},
        {QStringLiteral("|"), german, false},
        // A comma where it is the decimal separator of the prices.
        {QStringLiteral(","), german, true},
        // What links, e-mail addresses and stock numbers hold.
        {QStringLiteral("?"), english, true},
        {QStringLiteral("="), english, true},
        {QStringLiteral("&"), english, true},
        {QStringLiteral("%"), english, true},
        {QStringLiteral("#"), english, true},
        {QStringLiteral("~"), english, true},
        {QStringLiteral("_"), english, true},
        {QStringLiteral("@"), english, true},
        {QStringLiteral("@"), german, true},
        // What numbers, dates, times and prices hold.
        {QStringLiteral("-"), english, true},
        {QStringLiteral("."), english, true},
        {QStringLiteral(":"), english, true},
        {QStringLiteral("/"), english, true},
        {QStringLiteral("+"), english, true},
        {QStringLiteral("0"), english, true},
        {QStringLiteral("9"), english, true},
        {QStringLiteral("e"), english, true},
        {QStringLiteral("Z"), english, true},
        {QStringLiteral("é"), english, true},
        // What the cleaning and the formula guard write, and the field quote.
        {QStringLiteral(" "), english, true},
        {QStringLiteral("'"), english, true},
        {QStringLiteral("\""), english, true},
        // A character none of these values holds is not taken either: the list is the rule.
        {QStringLiteral("!"), english, true},
        {QStringLiteral("\u00a7"), german, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString() + " " + c.Locale.name().toStdString());
        EXPECT_EQ(ExportSeparatorAllowed(c.Typed.at(0), c.Locale), !c.Refused);
        options.Separator = c.Typed;
        options.Locale = c.Locale;
        const QChar used = c.Refused ? SystemListSeparator(c.Locale) : c.Typed.at(0);
        ASSERT_EQ(ExportSeparator(options), used);
        QStringList expected = {header.join(used)};
        for (const QStringList& line : values(c.Locale)) {
            expected << line.join(used);
        }
        const QStringList lines = ExportToCSV(entries, options, {});
        EXPECT_EQ(lines, expected);
        // Each line falls into its columns at the separator.
        for (const QString& line : lines) {
            EXPECT_EQ(line.split(used).size(), header.size()) << line.toStdString();
        }
    }
}

TEST(ResultsExport, PriceIsRoundedToCentsInTheLocaleOrThreeDashes) {
    struct TCase {
        double Price;
        QLocale Locale;
        QString Expected;
    };
    const TCase cases[] = {
        {12.3456, QLocale::c(), QStringLiteral("12.35")},
        {12.3456, QLocale(QLocale::German), QStringLiteral("12,35")},
        {100, QLocale::c(), QStringLiteral("100")},
        {1234567, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("1234567")},
        {0.01, QLocale::c(), QStringLiteral("0.01")},
        // Halves go to the even cent.
        {0.125, QLocale::c(), QStringLiteral("0.12")},
        {0, QLocale::c(), QStringLiteral("---")},
        {-5, QLocale::c(), QStringLiteral("---")},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ExportPriceText(c.Price, c.Locale), c.Expected) << c.Price;
    }
}

TEST(ResultsExport, HeaderListsTheTickedColumnsInTheFileOrder) {
    TExportOptions options;
    options.Locale = QLocale::c();
    EXPECT_EQ(ExportHeaders(options), (QStringList{"Date", "Caption", "Price", "Location", "Category",
                                                   "Ad URL", "Color", "Stock #"}));
    options.Latitude = options.Contact = options.Zip = true;
    options.Color = false;
    EXPECT_EQ(ExportHeaders(options),
              (QStringList{"Date", "Caption", "Price", "Location", "Latitude", "Category", "Email address",
                           "Ad URL", "ZIP code", "Stock #"}));
    EXPECT_TRUE(options.AnySlowColumn());
    EXPECT_FALSE(TExportOptions().AnySlowColumn());
}

TEST(ResultsExport, LinesFollowTheEntriesAndOnlyNewSkipsTheOldOnes) {
    TExportOptions options = OnlyCaption(QStringLiteral(";"));
    options.Price = true;
    const std::vector<IEntryPtr> entries = {Entry(QStringLiteral("Red; bike"), 12.3456, true),
                                            Entry(QStringLiteral("Old one"), 0, false)};
    EXPECT_EQ(ExportToCSV(entries, options, {}),
              (QStringList{"Caption;Price", "Red bike;12.35", "Old one;---"}));
    options.OnlyNew = true;
    EXPECT_EQ(ExportToCSV(entries, options, {}), (QStringList{"Caption;Price", "Red bike;12.35"}));
    // No new entry at all: the header alone.
    EXPECT_EQ(ExportToCSV({entries[1]}, options, {}), QStringList{"Caption;Price"});
    // An empty separator edit falls back to the list separator of the locale.
    options.OnlyNew = false;
    options.Separator.clear();
    options.Locale = QLocale(QLocale::German);
    EXPECT_EQ(ExportToCSV({entries[0]}, options, {}), (QStringList{"Caption;Price", "Red bike;12,35"}));
    options.Locale = QLocale::c();
    EXPECT_EQ(ExportToCSV({entries[0]}, options, {}), (QStringList{"Caption,Price", "Red; bike,12.35"}));
}

TEST(ResultsExport, ACancelledExportKeepsTheLinesMadeSoFarAndReportsProgress) {
    std::vector<IEntryPtr> entries;
    for (int i = 1; i <= 5; ++i) {
        entries.push_back(Entry(QStringLiteral("Ad %1").arg(i)));
    }
    // Cancelled once the second entry is done.
    bool cancelled = false;
    QStringList progress;
    const QStringList lines = ExportToCSV(
        entries, OnlyCaption(), [&cancelled] { return !cancelled; },
        [&progress, &cancelled](int aDone, int aAll) {
            progress << QStringLiteral("%1/%2").arg(aDone).arg(aAll);
            cancelled = aDone == 2;
        });
    EXPECT_EQ(lines, (QStringList{"Caption", "Ad 1", "Ad 2"}));
    EXPECT_EQ(progress, (QStringList{"1/5", "2/5"}));
    // A limit of zero entries: the header only, no progress.
    progress.clear();
    EXPECT_EQ(ExportToCSV(
                  {}, OnlyCaption(), [] { return true; },
                  [&progress](int, int) { progress << QStringLiteral("x"); }),
              QStringList{"Caption"});
    EXPECT_TRUE(progress.isEmpty());
}

TEST(ResultsExport, AStopWhileALineIsMadeEndsItsPageReadAndLeavesTheLineOut) {
    // The second ad's page is held far longer than the test waits.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> held{0};
    TLocalHttpServer site;
    site.Server().Get("/ad/.*", [&](const httplib::Request& aRequest, httplib::Response& aResponse) {
        if (aRequest.path == "/ad/2.html") {
            ++held;
            std::unique_lock lock(mutex);
            released.wait_for(lock, std::chrono::seconds(60), [&release] { return release; });
        }
        aResponse.set_content("<p>Write to seller@example.org today</p>", "text/html");
    });
    site.Start();
    const auto letGo = qScopeGuard([&] {
        const std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    });
    QTemporaryDir downloads;
    SetDownloadDataFolder(downloads.path());
    const auto restoreFolder = qScopeGuard([] { SetDownloadDataFolder(QString()); });

    std::vector<IEntryPtr> entries;
    for (int i = 1; i <= 3; ++i) {
        TParsedEntry parsed;
        parsed.Name = QStringLiteral("Ad %1").arg(i);
        parsed.Link = site.Url(QStringLiteral("/ad/%1.html").arg(i));
        parsed.Site = ssEBay;
        entries.push_back(std::make_shared<TEntry>(std::weak_ptr<TSearch>(), parsed));
    }
    TExportOptions options = OnlyCaption();
    options.Contact = options.ContactPersonal = true;
    // As the export's worker runs it: one stop for its loop and for its page reads.
    std::atomic<bool> cancelled{false};
    auto exporting = std::async(std::launch::async, [&] {
        const auto goOn = [&cancelled] { return !cancelled.load(); };
        const TDownloadStopScope stopReading(goOn);
        return ExportToCSV(entries, options, goOn);
    });
    ASSERT_TRUE(WaitFor([&held] { return held.load() == 1; }, std::chrono::seconds(30)));
    cancelled = true;
    ASSERT_EQ(exporting.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the export waited for the held page";
    // The first ad's line is whole; the second, whose page was cut short, is not written at all.
    EXPECT_EQ(exporting.get(), (QStringList{"Caption,Email address", "Ad 1,seller@example.org"}));
}

namespace {

// The hidden browser's reading of reply panels: it answers every job with aAnswer at once, or with
// none at all, so that the caller's wait runs out ("timeout").
class TAnsweringExtractor : public IContactExtractor {
public:
    explicit TAnsweringExtractor(QString aAnswer)
        : fAnswer(std::move(aAnswer)) {}
    void ExtractInfo(const IEntryJobPtr& aJob) override {
        if (!fAnswer.isEmpty()) {
            aJob->SetResult(fAnswer);
            aJob->SetIsComplete(true);
        }
    }
    qint64 CallerWaitMs() const override { return 200; }

private:
    QString fAnswer;
};

} // namespace

// The contact name of a Craigslist ad comes from its reply panel, which the hidden browser reads.
// When that read fails the browser gives a word in the panel's place; the column is empty, nothing
// is kept for the ad, the ad counts as not read, and the next export reads the panel again.
TEST(ResultsExport, TheHiddenBrowsersFailureWordsKeepNoContactNameAndTheNextExportReadsAgain) {
    TSettings settings;
    settings.SetUseBrowserToExtractCraigslistContactInfo(true);
    // Before the settings write themselves back at their end.
    const auto restoreSettings =
        qScopeGuard([&settings] { settings.SetUseBrowserToExtractCraigslistContactInfo(false); });
    auto services = std::make_shared<TSearchServices>();
    services->Settings = &settings;
    const auto search = TSearch::Create(services);
    TExportOptions options = OnlyCaption();
    options.Seller = true;
    const auto exportOnAWorker = [&options](const IEntryPtr& aEntry, int& aUnread) {
        // The hidden browser is never waited for on the window's thread.
        return std::async(std::launch::async,
                          [&] { return ExportToCSV({aEntry}, options, {}, {}, &aUnread); })
            .get();
    };
    const auto restoreExtractor = qScopeGuard([] { SetContactExtractorSource({}); });
    int number = 0;
    for (const QString& failure : {QStringLiteral("timeout"), QStringLiteral("error"),
                                   QStringLiteral("blocked"), QStringLiteral("captcha")}) {
        SCOPED_TRACE(failure.toStdString());
        TParsedEntry parsed;
        parsed.Name = QStringLiteral("Truck");
        parsed.Link = QStringLiteral("http://auburn.craigslist.org/cto/%1.html").arg(7001 + ++number);
        parsed.Site = ssCraigslist;
        const IEntryPtr entry = std::make_shared<TEntry>(search, parsed);
        const auto failing =
            std::make_shared<TAnsweringExtractor>(failure == QLatin1String("timeout") ? QString() : failure);
        SetContactExtractorSource([failing] { return failing; });
        int unread = -1;
        EXPECT_EQ(exportOnAWorker(entry, unread), (QStringList{"Caption,Contact name", "Truck, "}));
        EXPECT_EQ(unread, 1);
        EXPECT_FALSE(entry->GetEntryProperties()->HasProp(QStringLiteral("seller")));
        EXPECT_EQ(entry->GetEntryContactInfoLastError(), failure);

        const auto answering = std::make_shared<TAnsweringExtractor>(QStringLiteral(
            "<div class=\"reply_options\"><b>contact name:</b><ul><li>Jane Roe</li></ul></div>"));
        SetContactExtractorSource([answering] { return answering; });
        EXPECT_EQ(exportOnAWorker(entry, unread), (QStringList{"Caption,Contact name", "Truck,Jane Roe"}));
        EXPECT_EQ(unread, 0);
        EXPECT_EQ(entry->GetEntryProperties()->GetPropValue(QStringLiteral("seller")),
                  QStringLiteral("Jane Roe"));
    }
}

TEST(ResultsExport, EmailColumnWritesOnlyTheKindsOfAddressTicked) {
    struct TCase {
        QString Address;
        bool Personal;
        bool Craigslist;
        QString Expected;
    };
    const QString personal = QStringLiteral("joe@example.com");
    const QString relay = QStringLiteral("abc123@sale.craigslist.org");
    const TCase cases[] = {
        {personal, true, false, personal},
        {personal, false, true, QStringLiteral(" ")},
        {personal, true, true, personal},
        {relay, true, false, QStringLiteral(" ")},
        {relay, false, true, relay},
        {relay, true, true, relay},
        {QString(), true, true, QStringLiteral(" ")},
    };
    for (const TCase& c : cases) {
        TExportOptions options = OnlyCaption();
        options.Caption = false;
        options.Contact = true;
        options.ContactPersonal = c.Personal;
        options.ContactCraigslist = c.Craigslist;
        const IEntryPtr entry = Entry(QStringLiteral("x"), 1, true, ssEBay);
        entry->SetContact(c.Address);
        EXPECT_EQ(ExportToCSV({entry}, options, {}).value(1), c.Expected)
            << c.Address.toStdString() << c.Personal << c.Craigslist;
    }
    // No stored contact: the first address of the ad's page.
    TExportOptions options = OnlyCaption();
    options.Caption = false;
    options.Contact = options.ContactPersonal = true;
    const IEntryPtr entry = Entry(QStringLiteral("x"), 1, true, ssEBay);
    entry->SetEntryTextIfEmpty(QStringLiteral("<p>Write to seller@example.org today</p>"));
    EXPECT_EQ(ExportToCSV({entry}, options, {}).value(1), QStringLiteral("seller@example.org"));
}

TEST(ResultsExport, FileHasCrLfLinesThatACsvReaderSplitsWithTheChosenSeparator) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("out.csv"));
    TExportOptions options = OnlyCaption(QStringLiteral("|"));
    options.Price = options.AdURL = true;
    const QStringList lines = ExportToCSV(
        {Entry(QStringLiteral("Bike | \"fast\"\r\nnew"), 12.3456), Entry(QStringLiteral("Ünïcode"), 0)},
        options, {});
    SaveExportLines(lines, file);
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray bytes = read.readAll();
    // UTF-8 with its byte-order mark, by which spreadsheets tell it from the old 8-bit code pages.
    EXPECT_EQ(bytes.left(3), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\r\n"), 3);
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import csv,sys,json\n"
                        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                        "    print(json.dumps(list(csv.reader(f, delimiter='|', quoting=csv.QUOTE_NONE))))"),
         file});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(
        QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
        QStringLiteral("[[\"Caption\", \"Price\", \"Ad URL\"], [\"Bike \\\"fast\\\" new\", \"12.35\", "
                       "\"http://newyork.craigslist.org/bik/5001.html\"], [\"\\u00dcn\\u00efcode\", \"---\", "
                       "\"http://newyork.craigslist.org/bik/5001.html\"]]"));
}

TEST(ResultsExport, AFileThatCannotBeWrittenRaisesAndLeavesNothingBehind) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("missing/out.csv"));
    EXPECT_THROW(SaveExportLines({QStringLiteral("Caption")}, file), std::exception);
    EXPECT_FALSE(QFile::exists(file));
}
