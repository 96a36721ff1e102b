/*
 * Tests the text-to-number helpers. The float reader takes either '.' or ',' as the decimal mark,
 * with surrounding spaces and exponents. The int reader is strict about range and characters.
 * Rounding sends halves to the even neighbour.
 */
#include "uExceptions.h"
#include "uNumberText.h"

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
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(integer, -2147483647 - 1);
    EXPECT_FALSE(TryStrToInt32(u"2147483648", integer));
    EXPECT_FALSE(TryStrToInt32(u"12a", integer));
    EXPECT_FALSE(TryStrToInt32(u"-", integer));
    // Unlike the float reader, the int reader rejects a leading space.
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
    // 3e9 is outside qint32's range, so rounding throws instead of wrapping.
    EXPECT_THROW(RoundHalfEven32(3e9), Exception);
}
