/*
 * Checks how command-line values and switches are read from the argument list that
 * TCommandLineGuard sets for one scope. The cases cover matching names with or without case,
 * taking the value after a separator or from the next argument, the first match winning, and
 * values keeping their case and UTF-8 bytes. The other tests check that arguments taken from main
 * drop the program name, that the store file names follow a dataFile argument, and that the site
 * names, default colours and window hints hold their expected values.
 */
#include "TestSupport.h"
#include "uCommandLine.h"
#include "uConstants.h"

#include <QSet>
#include <gtest/gtest.h>
#include <map>

namespace {

// One row of the value table: the arguments, the name sought, whether case is ignored, the
// separator, and the expected result and value. A separator of " " means the value is the next
// argument rather than the rest of the same one, and the value is "" whenever nothing is found.
struct ValueCase {
    const char* name;
    QStringList args;
    const char* param;
    bool ignoreCase;
    const char* separator;
    bool found;
    const char* value;
};
// gtest prints a failing parameter through PrintTo, so a failure shows only the row's name and not
// the struct's raw bytes.
void PrintTo(const ValueCase& aCase, std::ostream* aOut) {
    *aOut << aCase.name;
}
class CommandLineValue : public ::testing::TestWithParam<ValueCase> {};

} // namespace

// Both overloads are checked on each row: the one with an out-parameter and the one that only
// returns the value.
TEST_P(CommandLineValue, Table) {
    const ValueCase& c = GetParam();
    const TCommandLineGuard guard(c.args);
    // The value starts as "stale", so rows that expect found == false and "" prove the
    // out-parameter is cleared on a miss rather than left as it was.
    QString value = QStringLiteral("stale");
    EXPECT_EQ(GetCommandLineParamValue(QString::fromUtf8(c.param), c.ignoreCase,
                                       QString::fromUtf8(c.separator), value),
              c.found);
    EXPECT_EQ(value, QString::fromUtf8(c.value));
    EXPECT_EQ(
        GetCommandLineParamValue(QString::fromUtf8(c.param), c.ignoreCase, QString::fromUtf8(c.separator)),
        QString::fromUtf8(c.value));
}

// Each test is named after its row, so names must stay unique and be valid identifiers. In
// SeparatorMustFollowTheName, "--logLevelX=3" fails because the name must be followed directly by
// the separator, and a bare "--logLevel" has no "=". With " " as the separator, the whole argument
// must equal the name, so "dataFile=x" is no match.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineValue,
    ::testing::Values(
        ValueCase{"NameInCapitals", {"--PROXYTTL=90"}, "--proxyTtl", true, "=", true, "90"},
        ValueCase{"CaseMattersWhenAsked", {"--PROXYTTL=90"}, "--proxyTtl", false, "=", false, ""},
        // Values keep their case, so a path survives.
        ValueCase{"PathKeepsItsCase",
                  {"--forwardProxy=yes", "--proxiesFile=/Home/Ann/Data/object_storage.cur"},
                  "--proxiesFile",
                  true,
                  "=",
                  true,
                  "/Home/Ann/Data/object_storage.cur"},
        ValueCase{"PathKeepsItsCaseWithNameInCapitals",
                  {"--PROXIESFILE=/Home/X"},
                  "--proxiesFile",
                  true,
                  "=",
                  true,
                  "/Home/X"},
        ValueCase{"WordKeepsItsCase", {"--forwardProxy=YES"}, "--forwardProxy", true, "=", true, "YES"},
        ValueCase{
            "RestAfterTheFirstSeparator", {"--type=renderer=x"}, "--type", true, "=", true, "renderer=x"},
        ValueCase{"EmptyValue", {"--type="}, "--type", true, "=", true, ""},
        ValueCase{"SeparatorMustFollowTheName",
                  {"--logLevelX=3", "--logLevel"},
                  "--logLevel",
                  true,
                  "=",
                  false,
                  ""},
        ValueCase{"NextArgument",
                  {"DATAFILE", "/Data/My Store.cur"},
                  "dataFile",
                  true,
                  " ",
                  true,
                  "/Data/My Store.cur"},
        ValueCase{"NextArgumentUserName", {"-u", "Ann"}, "-u", true, " ", true, "Ann"},
        ValueCase{"LastArgumentHasNoValue", {"x", "dataFile"}, "dataFile", true, " ", false, ""},
        ValueCase{"FirstMatchWins", {"dataFile", "a", "dataFile", "b"}, "dataFile", true, " ", true, "a"},
        ValueCase{"BlankNameMustBeTheWholeArgument", {"dataFile=x", "y"}, "dataFile", true, " ", false, ""},
        ValueCase{"NonAsciiValue",
                  {"--proxiesFile=/home/Zo\xC3\xAB/s.cur"},
                  "--proxiesFile",
                  true,
                  "=",
                  true,
                  "/home/Zo\xC3\xAB/s.cur"},
        ValueCase{"Nothing", {}, "--type", true, "=", false, ""}),
    [](const ::testing::TestParamInfo<ValueCase>& aInfo) { return std::string(aInfo.param.name); });

// A switch must match an entire argument, so neither "--debu" nor the name part of
// "--noCefProxy=yes" counts. Case is ignored only when the second argument is true.
TEST(CommandLine, Switches) {
    const TCommandLineGuard guard({QStringLiteral("--DEBUG"), QStringLiteral("--noCefProxy=yes")});
    EXPECT_TRUE(IsCommandLineSwitchAvailable(QStringLiteral("--debug"), true));
    EXPECT_FALSE(IsCommandLineSwitchAvailable(QStringLiteral("--debug"), false));
    EXPECT_FALSE(IsCommandLineSwitchAvailable(QStringLiteral("--debu"), true)); // the whole argument
    EXPECT_FALSE(IsCommandLineSwitchAvailable(QStringLiteral("--noCefProxy"), true));
}

TEST(CommandLine, CapturedFromMainWithoutTheProgramName) {
    const TCommandLineGuard guard({});
    // argv[0] is the program path, and CommandLineArgs is expected to leave it out. The last
    // argument holds non-ASCII UTF-8 bytes, so the test also checks that they are decoded as
    // UTF-8.
    const char* const argv[] = {"/usr/bin/quorvane", "dataFile", "/home/Zo\xC3\xAB/Store.cur"};
    SetCommandLineArgs(3, argv);
    EXPECT_EQ(CommandLineArgs(), (QStringList{"dataFile", QString::fromUtf8("/home/Zo\xC3\xAB/Store.cur")}));
}

// With no dataFile argument, the default names are used. "DataFile" with a path, matched without
// case, makes the path the store and the path plus ".tmp" its backup. A "dataFile" with nothing
// after it falls back to the default.
TEST(Constants, StoreFileNamesFollowDataFile) {
    {
        const TCommandLineGuard guard({});
        EXPECT_EQ(ObjectStorageFileName(), QStringLiteral("object_storage.cur"));
        EXPECT_EQ(ObjectStorageBackupFileName(), QStringLiteral("object_storage.tmp"));
    }
    {
        const TCommandLineGuard guard({QStringLiteral("DataFile"), QStringLiteral("/Home/Ann/Work.CUR")});
        EXPECT_EQ(ObjectStorageFileName(), QStringLiteral("/Home/Ann/Work.CUR"));
        EXPECT_EQ(ObjectStorageBackupFileName(), QStringLiteral("/Home/Ann/Work.CUR.tmp"));
    }
    {
        const TCommandLineGuard guard({QStringLiteral("dataFile")});
        EXPECT_EQ(ObjectStorageFileName(), QStringLiteral("object_storage.cur"));
    }
}

TEST(Constants, SiteNames) {
    ASSERT_EQ(SiteSearchNames().size(), cSiteSearchCount);
    ASSERT_EQ(cSiteSearchCount, 15);
    EXPECT_EQ(SiteSearchName(ssCraigslist), QStringLiteral("Craigslist"));
    EXPECT_EQ(SiteSearchName(ssBackpage), QStringLiteral("Backpage"));
    EXPECT_EQ(SiteSearchName(ssOodle), QStringLiteral("Oodle"));
    EXPECT_EQ(SiteSearchName(ssEBay), QStringLiteral("EBayClassifieds"));
    EXPECT_EQ(SiteSearchName(ssEbayMotors), QStringLiteral("EbayMotors"));
    EXPECT_EQ(SiteSearchName(ssCarsCom), QStringLiteral("Cars.com"));
    EXPECT_EQ(SiteSearchName(ssBoatsCom), QStringLiteral("Boats.com"));
    EXPECT_EQ(SiteSearchName(ssClassifiedAds), QStringLiteral("ClassifiedAds.com"));
    // The ten sites shown in their domain form.
    for (const TSiteSearchEnum site :
         {ssCarsCom, ssAutotrader, ssBoattrader, ssBoatsCom, ssLostMyDoggie, ssFidoFinder, ssTabbyTracker,
          ssFoundAndLostPets, ssLostPetAtlas, ssClassifiedAds}) {
        EXPECT_TRUE(SiteSearchName(site).endsWith(QStringLiteral(".com"))) << int(site);
    }
    // Putting the names into a set and comparing its size with cSiteSearchCount shows that no two
    // sites share a display name.
    EXPECT_EQ(QSet<QString>(SiteSearchNames().cbegin(), SiteSearchNames().cend()).size(), cSiteSearchCount);
}

TEST(Constants, DefaultColours) {
    EXPECT_EQ(cDefaultNewBackgroundColor, 0xF0CAA6u);
    // Colours are stored blue first, so ColorToRgb swaps the outer bytes: 0xF0CAA6 becomes
    // 0xA6CAF0, which is red A6, green CA, blue F0.
    EXPECT_EQ(ColorToRgb(clSkyBlue), 0xA6CAF0u); // stored blue first, shown as red, green, blue
    EXPECT_EQ(ColorToRgb(cDefaultVisitedBackgroundColor), 0x99B4D1u);
    EXPECT_EQ(ColorToRgb(cDefaultHighlightedFontColor), 0xFAFAFAu);
}

// There are 26 hint lines but only 25 distinct names, so one name appears twice. Applying the
// lines in order into a map keeps the later text, and the two checked names show the text that
// remains.
TEST(Constants, HintsAppliedInOrderLetTheLaterTextWin) {
    const QStringList& hints = MainWindowHints();
    ASSERT_EQ(hints.size(), 26);
    EXPECT_EQ(hints.first(),
              QStringLiteral("tbtnMap=From here you can see how results are spread over the map"));
    std::map<QString, QString> applied;
    for (const QString& line : hints) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Every hint line needs a non-empty name before its first '='. Anything after that '=',
        // including any further '=' signs, becomes the text.
        ASSERT_GT(equals, 0) << line.toStdString();
        applied[line.left(equals)] = line.mid(equals + 1);
    }
    EXPECT_EQ(applied.size(), 25u);
    EXPECT_EQ(applied[QStringLiteral("tbtnCloseSearch")],
              QStringLiteral("This button closes the current search tab"));
    EXPECT_EQ(applied[QStringLiteral("tbtnManageAlerts")],
              QStringLiteral("This button is used to open the alert management window."));
}
