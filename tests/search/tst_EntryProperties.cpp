/*
 * Checks the property text kept with an entry. Each property is one "key=value" line ended by
 * CRLF. Setting a known key rewrites its line in place, a new key appends a line, and reading
 * returns the value from the last line with that key. Values are forced onto one line before they
 * are stored, and SetPropValue may be called from several threads at once.
 */
#include "uEntryProperties.h"

#include <gtest/gtest.h>
#include <thread>

// Traced cases: '=', CR and LF each become a space, so "a=b", CR, LF, "c" is stored as "a b  c"
// with two spaces. An empty value is stored as the marker "@empty@" and reads back as empty, and
// that marker inside a value becomes a space.
TEST(EntryProperties, ValuesAreKeptOnOneLine) {
    const struct {
        const char* value;
        const char* line;
        const char* readBack;
    } cases[] = {
        {"", "mileage=@empty@", ""},
        {"a=b\r\nc", "mileage=a b  c", "a b  c"},
        {"x@empty@y", "mileage=x y", "x y"},
        {"12,000 mi", "mileage=12,000 mi", "12,000 mi"},
    };
    for (const auto& c : cases) {
        TEntryProperties props;
        props.SetPropValue(QStringLiteral("mileage"), QString::fromLatin1(c.value));
        EXPECT_EQ(props.ToString(), QString::fromLatin1(c.line) + "\r\n") << c.value;
        EXPECT_EQ(props.GetPropValue(QStringLiteral("mileage")), QString::fromLatin1(c.readBack)) << c.value;
        EXPECT_TRUE(props.HasProp(QStringLiteral("mileage")));
    }
}

TEST(EntryProperties, SetReplacesTheKnownLineAndAppendsNewKeys) {
    TEntryProperties props;
    props.SetPropValue(QStringLiteral("color"), QStringLiteral("red"));
    props.SetPropValue(QStringLiteral("seller"), QStringLiteral("Bob"));
    props.SetPropValue(QStringLiteral("color"), QStringLiteral("blue"));
    EXPECT_EQ(props.ToString(), "color=blue\r\nseller=Bob\r\n");
    // Keys compare exactly.
    EXPECT_FALSE(props.HasProp(QStringLiteral("Color")));
    EXPECT_EQ(props.GetPropValue(QStringLiteral("Color")), QString());
}

// Only the last line with the key is read and rewritten; the first "contact" line is kept
// unchanged.
TEST(EntryProperties, StoredTextWithARepeatedKeyReadsTheLastLine) {
    TEntryProperties props(
        QStringLiteral("contact=first@example.com\r\nphone_number=555\r\ncontact=second@example.com\r\n"));
    EXPECT_EQ(props.GetPropValue(QStringLiteral("contact")), "second@example.com");
    props.SetPropValue(QStringLiteral("contact"), QStringLiteral("third@example.com"));
    EXPECT_EQ(props.ToString(),
              "contact=first@example.com\r\nphone_number=555\r\ncontact=third@example.com\r\n");
    // Round trip through the stored form.
    const TEntryProperties again(props.ToString());
    EXPECT_EQ(again.ToString(), props.ToString());
    EXPECT_EQ(again.GetPropValue(QStringLiteral("phone_number")), "555");
}

TEST(EntryProperties, ThreadsMayWriteAtOnce) {
    TEntryProperties props;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&props, t] {
            for (int i = 0; i < 200; ++i) {
                props.SetPropValue(QStringLiteral("k%1_%2").arg(t).arg(i), QString::number(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(props.GetPropValue(QStringLiteral("k%1_199").arg(t)), "199");
    }
    // Four threads each add 200 distinct keys, so 800 lines show that no concurrent append was
    // lost.
    EXPECT_EQ(props.ToString().count(QStringLiteral("\r\n")), 800);
}
