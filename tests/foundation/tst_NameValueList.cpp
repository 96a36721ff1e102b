/*
 * Tests the name=value line list and its free helpers. A line's name is the text before its first
 * "=", names match ignoring case, and the first matching line wins. A line without "=" has no name
 * at all. SetValue replaces the first matching line in place, written with the name as passed, or
 * appends a new line, and an empty value removes the line; SetValueKeepEmpty keeps "name=".
 */
#include "uNameValueList.h"

#include <gtest/gtest.h>

TEST(NameValueList, ValuesMatchNamesIgnoringCaseAndSplitAtTheFirstSeparator) {
    const TNameValueList list(QStringList{QStringLiteral("plain line"), QStringLiteral("Url=http://a/?x=1"),
                                          QStringLiteral("url=second"), QStringLiteral("empty=")});
    EXPECT_EQ(list.Values(QStringLiteral("URL")), QStringLiteral("http://a/?x=1"));
    // Index 1: the first "url" line wins over the later "url=second".
    EXPECT_EQ(list.IndexOfName(QStringLiteral("url")), 1);
    EXPECT_EQ(list.Values(QStringLiteral("plain line")), QString());
    EXPECT_EQ(list.IndexOfName(QStringLiteral("plain line")), -1);
    EXPECT_TRUE(list.ContainsName(QStringLiteral("EMPTY")));
    // Find tells a name with an empty value (an empty string) from a name that isn't there
    // (nullopt).
    EXPECT_EQ(list.Find(QStringLiteral("empty")), QString());
    EXPECT_EQ(list.Find(QStringLiteral("plain line")), std::nullopt);
    EXPECT_EQ(list.Names(0), QString());
    EXPECT_EQ(list.Names(1), QStringLiteral("Url"));
    EXPECT_EQ(list.ValueFromIndex(1), QStringLiteral("http://a/?x=1"));
}

TEST(NameValueList, SetValueReplacesTheLineOrAppendsAndAnEmptyValueRemovesIt) {
    TNameValueList list(
        QStringList{QStringLiteral("a=1"), QStringLiteral("Exception=old"), QStringLiteral("b=2")});
    list.SetValue(QStringLiteral("exception"), QStringLiteral("boom"));
    // The replaced line takes the name's spelling as passed, "exception", not the stored
    // "Exception".
    EXPECT_EQ(list.Lines(),
              (QStringList{QStringLiteral("a=1"), QStringLiteral("exception=boom"), QStringLiteral("b=2")}));
    list.SetValue(QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_EQ(list.Strings(3), QStringLiteral("c=3"));
    // An empty value removes "a=1", found by the name ignoring case.
    list.SetValue(QStringLiteral("A"), QString());
    EXPECT_EQ(list.Lines(),
              (QStringList{QStringLiteral("exception=boom"), QStringLiteral("b=2"), QStringLiteral("c=3")}));
    list.SetValueKeepEmpty(QStringLiteral("b"), QString());
    EXPECT_EQ(list.Strings(1), QStringLiteral("b="));
    EXPECT_TRUE(list.ContainsName(QStringLiteral("b")));
}

TEST(NameValueList, FreeLineHelpersFollowTheSameRule) {
    const QStringList lines = {QStringLiteral("no separator"), QStringLiteral("=nameless"),
                               QStringLiteral("Key=a=b")};
    EXPECT_EQ(LineName(lines.at(0)), QString());
    EXPECT_EQ(LineValue(lines.at(0)), QString());
    // With no separator, the whole line is the name part and the value is absent.
    EXPECT_EQ(SplitNameValue(lines.at(0)),
              std::make_pair(QStringLiteral("no separator"), std::optional<QString>()));
    EXPECT_EQ(SplitNameValue(lines.at(2)),
              std::make_pair(QStringLiteral("Key"), std::optional<QString>(QStringLiteral("a=b"))));
    // An empty name finds the line that has one, never a line without a separator.
    EXPECT_EQ(IndexOfLineName(lines, QString()), 1);
    EXPECT_EQ(IndexOfLineName(lines, QStringLiteral("KEY")), 2);
    EXPECT_EQ(FindStoredValue(lines, QStringLiteral("key")), QStringLiteral("a=b"));
    EXPECT_EQ(FindStoredValue(lines, QStringLiteral("no separator")), std::nullopt);
}
