/*
 * Tests the ZIP code list, which loads a semicolon-separated file, one record per line with the
 * code first and the city last, answers exact look-ups by code and prefix look-ups, and fails the
 * whole load with an Exception whose message names the fault. The last test drives the TPrefixTree
 * directly.
 */
#include "TestSupport.h"
#include "uExceptions.h"
#include "uZipCodes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QStringList Codes(const std::vector<const TZipCode*>& aRecords) {
    QStringList codes;
    for (const TZipCode* record : aRecords) {
        codes << record->Code();
    }
    return codes;
}
} // namespace

TEST(ZipCodes, ReadsEveryFieldAndFindsCodesExactly) {
    const TZIPCodes codes(FixturePath(QStringLiteral("refdata/ZipCodes.txt")));
    EXPECT_EQ(codes.GetCount(), 4);
    const TZipCode* hills = codes.GetCode(QStringLiteral("90210"));
    ASSERT_NE(hills, nullptr);
    EXPECT_DOUBLE_EQ(hills->Latitude(), 34.0901);
    EXPECT_DOUBLE_EQ(hills->Longitude(), -118.4065);
    EXPECT_EQ(hills->TimeZone(), "-8");
    EXPECT_EQ(hills->AreaCode(), "310");
    EXPECT_EQ(hills->StateName(), "California");
    EXPECT_EQ(hills->StatePrefix(), "CA");
    EXPECT_EQ(hills->Country(), "US");
    EXPECT_EQ(hills->City(), "Beverly Hills");
    // The city takes the rest of the line, ";" included; "," is a decimal separator too.
    EXPECT_EQ(codes.GetCode(QStringLiteral("90301"))->City(), "Inglewood; Lennox");
    EXPECT_DOUBLE_EQ(codes.GetCode(QStringLiteral("10001"))->Latitude(), 40.7507);
    // Look-ups are exact: a code one digit short or one digit long finds nothing.
    EXPECT_EQ(codes.GetCode(QStringLiteral("9021")), nullptr);
    EXPECT_EQ(codes.GetCode(QStringLiteral("902100")), nullptr);
}

// An empty prefix and a prefix longer than every code both give no records, while a whole code
// gives just itself.
TEST(ZipCodes, PrefixLookUpsAnswerInFileOrder) {
    const TZIPCodes codes(FixturePath(QStringLiteral("refdata/ZipCodes.txt")));
    const struct {
        const char* prefix;
        QStringList expected;
    } cases[] = {
        {"902", {"90210", "90211"}},
        {"9", {"90210", "90211", "90301"}},
        {"90210", {"90210"}},
        {"902101", {}},
        {"", {}},
        {"5", {}},
        {"1", {"10001"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Codes(codes.FindCodesStartingWith(QString::fromLatin1(c.prefix))), c.expected) << c.prefix;
    }
}

TEST(ZipCodes, PrefixAnswersFollowFileOrderNotNumericOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zip.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file mixes "\r\n" and "\n" endings with no final newline, and "902" is both a code and
    // the prefix of two others.
    file.write("90301;1;1;;;;;;a\r\n90210;1;1;;;;;;b\n90209;1;1;;;;;;c\r\n902;1;1;;;;;;d");
    file.close();
    const TZIPCodes codes(path);
    // Branches come in the order their first code was read, and a code comes before the longer
    // codes below it, which is why 902, read last, comes ahead of 90210 and 90209.
    EXPECT_EQ(Codes(codes.FindCodesStartingWith(QStringLiteral("9"))),
              (QStringList{"90301", "902", "90210", "90209"}));
    EXPECT_EQ(Codes(codes.FindCodesStartingWith(QStringLiteral("902"))),
              (QStringList{"902", "90210", "90209"}));
    EXPECT_EQ(codes.GetCode(QStringLiteral("902"))->City(), "d");
}

TEST(ZipCodes, BadLinesFailTheLoadNamingTheLine) {
    const struct {
        const char* file;
        const char* needle;
    } cases[] = {
        {"refdata/ZipCodesShortLine.txt", "Line 2"},
        {"refdata/ZipCodesDuplicate.txt", "occurs twice"},
        {"refdata/ZipCodesBadNumber.txt", "\"north\" is not a valid floating point value."},
        {"refdata/NoSuchZipFile.txt", "NoSuchZipFile.txt"},
    };
    // A file that loads is itself a failure, and the message must contain the case's text, so a
    // missing file is reported by its name.
    for (const auto& c : cases) {
        try {
            const TZIPCodes codes(FixturePath(QString::fromLatin1(c.file)));
            ADD_FAILURE() << c.file << " loaded";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.needle))) << e.Message().toStdString();
        }
    }
}

TEST(ZipCodes, PrefixTreeTurnsAPlainNodeIntoAWordAndRefusesADuplicate) {
    TPrefixTree<int> tree;
    tree.AddChild(u"90210", 1);
    // Adding 90210 creates an inner node for 902 that is found only when the second argument is
    // false, so true asks for a node holding a value.
    EXPECT_EQ(tree.FindChild(u"902", true), nullptr);
    ASSERT_NE(tree.FindChild(u"902", false), nullptr);
    tree.AddChild(u"902", 2);
    const auto* node = tree.FindChild(u"902", true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Data(), 2);
    try {
        tree.AddChild(u"902", 3);
        FAIL() << "a second 902 must be refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Duplicate values not allowed!");
    }
    // FindChildren empties the output before filling it and lists a node before those below it, so
    // 902 (2) comes ahead of 90210 (1) even though it was added later.
    std::vector<int> found{42};
    tree.FindChildren(u"90", found);
    EXPECT_EQ(found, (std::vector<int>{2, 1}));
    tree.FindChildren(u"8", found);
    EXPECT_TRUE(found.empty());
    // The root's own blank key never matches.
    EXPECT_EQ(tree.FindChild(u" ", false), nullptr);
}
