// The results colours and the column widths: their stored texts read and written, damaged texts
// falling back to defaults without losing the readable parts.
#include "uColorSettings.h"
#include "uColumnSettings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stored texts use CR LF after every line, including the last, so expected texts are built with
// it.
const QString kCrLf = QStringLiteral("\r\n");

// Joins the given lines, ending each with CR LF. An empty list gives an empty text.
QString Lines(std::initializer_list<const char*> aLines) {
    QString text;
    for (const char* line : aLines) {
        text += QString::fromUtf8(line) + kCrLf;
    }
    return text;
}

} // namespace

TEST(ColorSettings, DefaultsAndTheirStoredText) {
    const TColorSettings colors;
    const TResultsFont font = colors.Font();
    // The default font is found at run time, so only a lower bound on its size is checked.
    EXPECT_GE(font.Size, 9);
    EXPECT_EQ(font.Style, 0);
    EXPECT_EQ(colors.NewBackgroundColor(), 0xF0CAA6);
    EXPECT_EQ(colors.HighlightedFontColor(), 0xFAFAFA);
    EXPECT_EQ(colors.VisitedBackgroundColor(), 0xD1B499);

    // Saving writes the five font lines first and the three colours last. A colour with a name is
    // written by name, and any other as "$" followed by eight hex digits.
    const QString text = colors.SaveToText();
    const QStringList expectedTail{QStringLiteral("VisitedBackgroundColor=$00D1B499"),
                                   QStringLiteral("NewBackgroundColor=clSkyBlue"),
                                   QStringLiteral("HighlightedFontColor=$00FAFAFA")};
    EXPECT_TRUE(text.endsWith(expectedTail.join(kCrLf) + kCrLf)) << text.toStdString();
    const QStringList lines = text.split(kCrLf);
    // The CR LF after the last line leaves an empty ninth piece when the text is split.
    ASSERT_EQ(lines.size(), 9); // eight lines, each ending in CR LF
    const QStringList names{"Font.Name", "Font.CharSet", "Font.Color", "Font.Size", "Font.Style"};
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(names[i] + QLatin1Char('='))) << lines[i].toStdString();
    }
    EXPECT_EQ(lines[1], QStringLiteral("Font.CharSet=1"));
    // 0xFF000008 read as a signed 32-bit number is -16777208, so the font colour is written in
    // decimal, not by name.
    EXPECT_EQ(lines[2], QStringLiteral("Font.Color=-16777208")); // the window-text system colour
}

TEST(ColorSettings, ColourTextsBothWays) {
    struct Case {
        const char* text;
        std::optional<TColor> color;
    };
    // Names match without regard to case. "$" and "0x" texts are hex, plain texts are decimal, and
    // surrounding blanks are trimmed. An empty text, a lone "$", trailing junk or a value above 32
    // bits gives no colour.
    const Case cases[] = {
        {"clSkyBlue", 0xF0CAA6},
        {"clskyblue", 0xF0CAA6},
        {"clRed", 0x0000FF},
        {"clWindowText", static_cast<TColor>(0xFF000008u)},
        {"$00D1B499", 0xD1B499},
        {"$d1b499", 0xD1B499},
        {"0x00FF00", 0x00FF00},
        {"16711680", 0xFF0000},
        {"-16777208", static_cast<TColor>(0xFF000008u)},
        {"$FF000008", static_cast<TColor>(0xFF000008u)},
        {" $00FAFAFA ", 0xFAFAFA},
        {"", std::nullopt},
        {"sky blue", std::nullopt},
        {"$", std::nullopt},
        {"$1FFFFFFFF", std::nullopt},
        {"12abc", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringToColor(QString::fromUtf8(c.text)), c.color) << c.text;
    }
    // Values that match a name are written by name. Others, including 0xFF0000FF, are written as
    // "$" followed by all eight hex digits.
    EXPECT_EQ(ColorToString(0xF0CAA6), QStringLiteral("clSkyBlue"));
    EXPECT_EQ(ColorToString(0x00FF00), QStringLiteral("clLime"));
    EXPECT_EQ(ColorToString(0xD1B499), QStringLiteral("$00D1B499"));
    EXPECT_EQ(ColorToString(0x0A0B0C), QStringLiteral("$000A0B0C"));
    EXPECT_EQ(ColorToString(static_cast<TColor>(0xFF000008u)), QStringLiteral("clWindowText"));
    EXPECT_EQ(ColorToString(static_cast<TColor>(0xFF0000FFu)), QStringLiteral("$FF0000FF"));
    // Red is the low byte.
    EXPECT_EQ(ColorToQColor(0xF0CAA6), QColor(0xA6, 0xCA, 0xF0));
    // The reverse packing puts red back in the low byte, so 0xA6,0xCA,0xF0 gives 0xF0CAA6 again.
    EXPECT_EQ(QColorToColor(QColor(0xA6, 0xCA, 0xF0)), 0xF0CAA6);
    // clNone gives an invalid QColor, while a system colour such as clWindowText gives a usable
    // one.
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_TRUE(ColorToQColor(clWindowText).isValid());
}

TEST(ColorSettings, StoredTextsRead) {
    const QString defaultName = DefaultResultsFont().Name;
    struct Case {
        const char* what;
        QString text;
        // Expected font; an empty name stands for the default font.
        TResultsFont font;
        TColor visited, fresh, highlighted;
    };
    // Style 3 is fsBold | fsItalic, and colour 255 is 0x0000FF.
    const TResultsFont arial{QStringLiteral("Arial"), 0, 0x0000FF, 11, fsBold | fsItalic};
    // Every field missing from a text falls back to its default, not to the value held before. If
    // any one font field is missing or unreadable, the whole font reverts to the default, while
    // the colours are still read one by one.
    const Case cases[] = {
        {"complete",
         Lines({"Font.Name=Arial", "Font.CharSet=0", "Font.Color=255", "Font.Size=11", "Font.Style=3",
                "VisitedBackgroundColor=$00112233", "NewBackgroundColor=clYellow",
                "HighlightedFontColor=clBlack"}),
         arial, 0x112233, 0x00FFFF, 0x000000},
        {"line feeds only and other order",
         QStringLiteral("HighlightedFontColor=$00010203\nFont.Style=3\nFont.Size=11\nFont.Color=$000000FF\n"
                        "font.charset=0\nFont.Name=Arial\n"),
         arial, cDefaultVisitedBackgroundColor, cDefaultNewBackgroundColor, 0x010203},
        {"empty",
         QString(),
         {},
         cDefaultVisitedBackgroundColor,
         cDefaultNewBackgroundColor,
         cDefaultHighlightedFontColor},
        {"unreadable style, colours still read",
         Lines({"Font.Name=Arial", "Font.CharSet=0", "Font.Color=255", "Font.Size=11", "Font.Style=bold",
                "VisitedBackgroundColor=clWhite"}),
         {},
         0xFFFFFF,
         cDefaultNewBackgroundColor,
         cDefaultHighlightedFontColor},
        {"style out of range",
         Lines({"Font.Name=Arial", "Font.CharSet=0", "Font.Color=255", "Font.Size=11", "Font.Style=16"}),
         {},
         cDefaultVisitedBackgroundColor,
         cDefaultNewBackgroundColor,
         cDefaultHighlightedFontColor},
        {"character set out of range",
         Lines({"Font.Name=Arial", "Font.CharSet=300", "Font.Color=255", "Font.Size=11", "Font.Style=0"}),
         {},
         cDefaultVisitedBackgroundColor,
         cDefaultNewBackgroundColor,
         cDefaultHighlightedFontColor},
        {"missing size",
         Lines({"Font.Name=Arial", "Font.CharSet=0", "Font.Color=255", "Font.Style=0"}),
         {},
         cDefaultVisitedBackgroundColor,
         cDefaultNewBackgroundColor,
         cDefaultHighlightedFontColor},
        {"empty name",
         Lines({"Font.Name=", "Font.CharSet=0", "Font.Color=255", "Font.Size=11", "Font.Style=0"}),
         {},
         cDefaultVisitedBackgroundColor,
         cDefaultNewBackgroundColor,
         cDefaultHighlightedFontColor},
        {"unreadable colours keep their defaults",
         Lines({"VisitedBackgroundColor=", "NewBackgroundColor=blue-ish", "HighlightedFontColor=$XYZ"}),
         {},
         cDefaultVisitedBackgroundColor,
         cDefaultNewBackgroundColor,
         cDefaultHighlightedFontColor},
        {"garbage",
         QStringLiteral("\x01\x02 not = a settings text\r\n==\r\n"),
         {},
         cDefaultVisitedBackgroundColor,
         cDefaultNewBackgroundColor,
         cDefaultHighlightedFontColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The values set before loading all differ from the defaults and from each case's result,
        // so a field that loading leaves alone would show up as a failure.
        TColorSettings colors;
        // Start from other values so the test sees every field being set.
        colors.SetFont(TResultsFont{QStringLiteral("Other"), 2, 7, 30, fsStrikeOut});
        colors.SetVisitedBackgroundColor(1);
        colors.SetNewBackgroundColor(2);
        colors.SetHighlightedFontColor(3);
        colors.LoadFromText(c.text);
        // DefaultResultsFont depends on the system, so it is filled in here rather than in the
        // static table.
        const TResultsFont expected = c.font.Name.isEmpty() ? DefaultResultsFont() : c.font;
        EXPECT_EQ(colors.Font(), expected)
            << colors.Font().Name.toStdString() << " vs " << defaultName.toStdString();
        EXPECT_EQ(colors.VisitedBackgroundColor(), c.visited);
        EXPECT_EQ(colors.NewBackgroundColor(), c.fresh);
        EXPECT_EQ(colors.HighlightedFontColor(), c.highlighted);
    }
}

TEST(ColorSettings, EverythingSurvivesWritingAndReading) {
    TColorSettings colors;
    // The font colour 0xFF00000E is written as -16777202, the signed 32-bit reading of that value.
    // clNone is written by its name.
    colors.SetFont(TResultsFont{QStringLiteral("DejaVu Sans Mono"), 238, static_cast<TColor>(0xFF00000Eu),
                                -14, fsUnderline | fsStrikeOut});
    colors.SetVisitedBackgroundColor(clSkyBlue);
    colors.SetNewBackgroundColor(0x123456);
    colors.SetHighlightedFontColor(clNone);
    const QString text = colors.SaveToText();
    EXPECT_TRUE(text.contains(QStringLiteral("Font.Color=-16777202\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("HighlightedFontColor=clNone\r\n")));

    TColorSettings copy;
    copy.LoadFromText(text);
    EXPECT_EQ(copy.Font(), colors.Font());
    EXPECT_EQ(copy.VisitedBackgroundColor(), clSkyBlue);
    EXPECT_EQ(copy.NewBackgroundColor(), 0x123456);
    EXPECT_EQ(copy.HighlightedFontColor(), clNone);
    // Reading and writing again gives the same text character for character, so nothing is
    // reordered or reformatted.
    EXPECT_EQ(copy.SaveToText(), text);

    // A stored style of 3 draws bold italic.
    const QFont font = TResultsFont{QStringLiteral("Arial"), 0, 0, 12, 3}.ToQFont();
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_EQ(font.pointSize(), 12);
}

TEST(ColorSettings, LoadReadsOnlyAStoredText) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("colors.ini")), QSettings::IniFormat);
    TColorSettings colors;
    colors.SetNewBackgroundColor(0x010101);
    // Load leaves everything unchanged when no "ColorSettings" value is stored. LoadFromText with
    // an empty text resets to the defaults.
    colors.Load(settings);
    EXPECT_EQ(colors.NewBackgroundColor(), 0x010101); // nothing stored: nothing changes

    // Save stores the whole SaveToText result under the single key "ColorSettings".
    colors.Save(settings);
    EXPECT_EQ(settings.value(QStringLiteral("ColorSettings")).toString(), colors.SaveToText());
    TColorSettings other;
    other.Load(settings);
    EXPECT_EQ(other.NewBackgroundColor(), 0x010101);
}

TEST(ColumnsSettings, WidthsAreStoredByListAndIndex) {
    TColumnsSettings columns;
    // -1 means no width is stored for that list and index.
    EXPECT_EQ(columns.GetColumnWidth(QStringLiteral("lvResults"), 0), -1);
    columns.SetColumnWidth(QStringLiteral("lvResults"), 3, 300);
    columns.SetColumnWidth(QStringLiteral("lvResults"), 0, 120);
    columns.SetColumnWidth(QStringLiteral("lvResults"), 3, 310); // replaces the earlier width
    columns.SetColumnWidth(QStringLiteral("lvOther"), 1, 5);
    EXPECT_EQ(columns.GetColumnWidth(QStringLiteral("lvResults"), 3), 310);
    EXPECT_EQ(columns.GetColumnWidth(QStringLiteral("lvResults"), 1), -1);
    // List names are matched case-sensitively, so the differently cased name finds nothing.
    EXPECT_EQ(columns.GetColumnWidth(QStringLiteral("LVRESULTS"), 3), -1); // names compare exactly
    // Lists are written in the order they were first set, and each list's widths are sorted by
    // index: 0 before 3 here, though 3 was set first.
    EXPECT_EQ(columns.SaveToText(), QStringLiteral("lvResults=0_120;3_310\r\nlvOther=1_5\r\n"));

    TColumnContainer container(QStringLiteral("lvResults"));
    EXPECT_EQ(container.MaxColumnIndex(), -1);
    // A negative index is ignored, and MaxColumnIndex stays -1 while nothing is stored.
    container.SetColumnWidth(-2, 10);
    EXPECT_EQ(container.MaxColumnIndex(), -1);
    container.SetColumnWidth(3, 30);
    container.SetColumnWidth(1, 10);
    EXPECT_EQ(container.MaxColumnIndex(), 3);
}

TEST(ColumnsSettings, StoredTextsRead) {
    struct Case {
        const char* what;
        const char* text;
        const char* written; // what saving then writes
    };
    // Parts are split at ";" and at blanks or tabs. A part must be exactly index_width, both
    // decimal and within 32 bits. Negative values are dropped, a line without "=" is dropped, and
    // a list whose parts are all unreadable is still written, with an empty value.
    const Case cases[] = {
        {"example", "lvResults=0_120;2_80;3_300", "lvResults=0_120;2_80;3_300\r\n"},
        {"blanks, empty parts and line feeds", "a=3_30 1_10;;\t0_0;\nb=", "a=0_0;1_10;3_30\r\nb=\r\n"},
        {"a later part replaces an earlier one", "a=1_10;1_11", "a=1_11\r\n"},
        {"negative widths and indices are not written", "a=0_-5;-1_7;2_20", "a=2_20\r\n"},
        {"unreadable parts are skipped, the rest kept", "a=0_120;x_5;7;3_300;4_;_9;5_6_7;8_1e3\r\nb=1_1",
         "a=0_120;3_300\r\nb=1_1\r\n"},
        {"lines without a name are skipped", "no separator here\r\n\r\nc=1_2", "c=1_2\r\n"},
        {"a huge index is written without walking up to it", "a=2000000000_5;1_1", "a=1_1;2000000000_5\r\n"},
        {"a number beyond 32 bits is unreadable", "a=1_99999999999", "a=\r\n"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TColumnsSettings columns;
        columns.LoadFromText(QString::fromUtf8(c.text));
        EXPECT_EQ(columns.SaveToText(), QString::fromUtf8(c.written));
    }
}

TEST(ColumnsSettings, LoadAppendsAndTheFirstListOfANameWins) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("columns.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ColumnSettings"),
                      QStringLiteral("lvResults=0_50\r\nlvResults=0_60\r\n"));

    TColumnsSettings columns;
    columns.SetColumnWidth(QStringLiteral("lvResults"), 0, 40);
    // Load appends the stored lists after the ones already held. A lookup uses the first list with
    // a matching name, so the 40 set before loading wins over the stored 50.
    columns.Load(settings);
    EXPECT_EQ(columns.GetColumnWidth(QStringLiteral("lvResults"), 0), 40);
    // Nothing read is lost on the next save.
    EXPECT_EQ(columns.SaveToText(), QStringLiteral("lvResults=0_40\r\nlvResults=0_50\r\nlvResults=0_60\r\n"));

    // Starting empty, the first stored list, 50, wins. Saving writes both stored lists back, so
    // the duplicate is kept rather than merged.
    TColumnsSettings fresh;
    fresh.Load(settings);
    EXPECT_EQ(fresh.GetColumnWidth(QStringLiteral("lvResults"), 0), 50);
    fresh.Save(settings);
    EXPECT_EQ(settings.value(QStringLiteral("ColumnSettings")).toString(),
              QStringLiteral("lvResults=0_50\r\nlvResults=0_60\r\n"));
}
