/*
 * Tests the number-text helpers. TryStrToFloatEither reads a decimal with a comma or a point as
 * its separator and refuses anything else. TryStrToInt32 reads a 32-bit integer with no spaces or
 * trailing text. RoundHalfEven32 rounds halves to even and throws Exception out of range. The last
 * test checks the float reader bit for bit against std::from_chars, on fixed and random plain
 * decimals.
 */
#include "uExceptions.h"
#include "uNumberText.h"

#include <QRandomGenerator>
#include <QStringList>
#include <charconv>
#include <cstring>
#include <gtest/gtest.h>

TEST(NumberText, ReadingAcceptsEitherSeparatorAndNothingElse) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"2,5", true, 2.5}, {"2.5", true, 2.5},     {" -40,7 ", true, -40.7}, {"1E3", true, 1000},
        {"", false, 0},     {"abc", false, 0},      {"1.234,5", false, 0},    {"inf", false, 0},
        {"nan", false, 0},  {"0x10", false, 0},     {"+2.5", true, 2.5},      {"++2", false, 0},
        {".5", true, 0.5},  {"-1,5e2", true, -150}, {"4\u00b2", false, 0},    {"1 2", false, 0},
    };
    for (const auto& c : cases) {
        double value = 0;
        EXPECT_EQ(TryStrToFloatEither(QString::fromLatin1(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    qint32 integer = 0;
    EXPECT_TRUE(TryStrToInt32(u"-2147483648", integer));
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int, so
    // -2147483648 would not be an int expression.
    EXPECT_EQ(integer, -2147483647 - 1);
    // One past the qint32 maximum, so it overflows and is refused.
    EXPECT_FALSE(TryStrToInt32(u"2147483648", integer));
    EXPECT_FALSE(TryStrToInt32(u"12a", integer));
    EXPECT_FALSE(TryStrToInt32(u"-", integer));
    EXPECT_FALSE(TryStrToInt32(u" 1", integer));
}

TEST(NumberText, RoundingHalvesGoToEven) {
    const struct {
        double value;
        qint32 rounded;
    } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.5001, 3}, {0.5, 0}, {1.5, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven32(c.value), c.rounded) << c.value;
    }
    // 3e9 is above the qint32 maximum of 2147483647, so there is no result to return.
    EXPECT_THROW(RoundHalfEven32(3e9), Exception);
}

// Short plain decimals take a quicker way than the general reader: every one must come out as the
// very same double, whatever its digits and point.
TEST(NumberText, PlainDecimalsReadExactlyAsTheGeneralReader) {
    // The fixed seed makes the random texts the same on every run, so a failure can be repeated.
    QRandomGenerator random(26);
    QStringList texts = {QStringLiteral("40.8154"),
                         QStringLiteral("-73.0451"),
                         QStringLiteral("0.1"),
                         QStringLiteral("-0.0"),
                         QStringLiteral("999999999999999"),
                         QStringLiteral("0.000000000000001"),
                         QStringLiteral("9.99999999999999"),
                         QStringLiteral("1234567890123456"),
                         QStringLiteral("5."),
                         QStringLiteral("00012.50")};
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(random.bounded(15));
        QString text = random.bounded(2) ? QStringLiteral("-") : QString();
        // A point at 0 or at digits is never written. With digits 3, point 1 gives "d.dd", while
        // point 0 or 3 gives "ddd".
        const int point = int(random.bounded(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) {
                text += QLatin1Char('.');
            }
            text += QChar(u'0' + char16_t(random.bounded(10)));
        }
        texts << text;
    }
    for (const QString& text : texts) {
        const QByteArray latin = text.toLatin1();
        double expected = 0;
        const auto [end, error] =
            std::from_chars(latin.constData(), latin.constData() + latin.size(), expected);
        ASSERT_TRUE(error == std::errc() && end == latin.constData() + latin.size()) << latin.constData();
        // It starts at 1, so for a text of zero a reader that never writes it would be caught.
        double value = 1;
        ASSERT_TRUE(TryStrToFloatEither(text, value)) << latin.constData();
        // The bits are compared because == would count -0.0 and 0.0 as equal.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << latin.constData();
    }
}
