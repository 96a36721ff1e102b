// The string list behind TStrings/TStringList and the hosts' lists: Delphi's sort order and
// binary search, sorted lists with their Duplicates rule, delimited text both ways, name=value
// lines, files, index errors, and what Free does to a script's list and to a host's.
#include "tst_ScriptSupport.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList Lines(const TScriptStringList& aList) {
    QStringList lines;
    for (int i = 0; i < aList.Count(); ++i) {
        lines.append(aList.Strings(i));
    }
    return lines;
}

std::shared_ptr<TScriptStringList> ListOf(const QStringList& aLines) {
    auto list = std::make_shared<TScriptStringList>();
    for (const QString& line : aLines) {
        list->Add(line);
    }
    return list;
}

QString ErrorOf(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const EScriptError& e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    }
    return QString();
}

} // namespace

TEST(ScriptStringList, SortsAsTextIgnoringCaseInCollationOrder) {
    auto pricesPtr = ListOf({QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("3")});
    TScriptStringList& prices = *pricesPtr;
    prices.Sort();
    EXPECT_EQ(Lines(prices), QStringList({QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("3")}));

    // Letters before their accented forms and case ignored, unlike a plain code-unit order.
    auto wordsPtr = ListOf({QStringLiteral("zebra"), QStringLiteral("Émile"), QStringLiteral("apple"),
                            QStringLiteral("Banana"), QStringLiteral("emu"), QStringLiteral("cherry")});
    TScriptStringList& words = *wordsPtr;
    words.Sort();
    EXPECT_EQ(Lines(words),
              QStringList({QStringLiteral("apple"), QStringLiteral("Banana"), QStringLiteral("cherry"),
                           QStringLiteral("Émile"), QStringLiteral("emu"), QStringLiteral("zebra")}));

    auto mixedPtr =
        ListOf({QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("B")});
    TScriptStringList& mixed = *mixedPtr;
    mixed.Sort();
    EXPECT_EQ(mixed.Strings(0).toLower(), QStringLiteral("a"));
    EXPECT_EQ(mixed.Strings(1).toLower(), QStringLiteral("a"));
    EXPECT_EQ(mixed.Strings(3).toLower(), QStringLiteral("b"));

    mixed.SetCaseSensitive(true);
    mixed.Sort();
    EXPECT_EQ(Lines(mixed), QStringList({QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b"),
                                         QStringLiteral("B")}));
}

TEST(ScriptStringList, SortedListsFindAndHandleDuplicates) {
    TScriptStringList list;
    list.SetSorted(true);
    for (const char* text : {"pear", "Apple", "fig", "apple", "date"}) {
        list.Add(QString::fromUtf8(text));
    }
    EXPECT_EQ(Lines(list), QStringList({QStringLiteral("Apple"), QStringLiteral("date"),
                                        QStringLiteral("fig"), QStringLiteral("pear")}));
    int index = -1;
    EXPECT_TRUE(list.Find(QStringLiteral("FIG"), index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find(QStringLiteral("grape"), index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(list.IndexOf(QStringLiteral("PEAR")), 3);

    list.SetDuplicates(TScriptDuplicates::Accept);
    EXPECT_EQ(list.Add(QStringLiteral("fig")), 2);
    EXPECT_EQ(list.Count(), 5);
    list.SetDuplicates(TScriptDuplicates::Error);
    EXPECT_EQ(ErrorOf([&] { list.Add(QStringLiteral("Date")); }),
              QStringLiteral("EStringListError: String list does not allow duplicates"));
    EXPECT_EQ(ErrorOf([&] { list.Insert(0, QStringLiteral("x")); }),
              QStringLiteral("EStringListError: Operation not allowed on sorted list"));
    EXPECT_EQ(list.Count(), 5);
}

TEST(ScriptStringList, CommaAndDelimitedTextBothWays) {
    auto listPtr = ListOf({QStringLiteral("a b"), QStringLiteral("c\"d"), QString(), QStringLiteral("e"),
                           QStringLiteral("f,g")});
    TScriptStringList& list = *listPtr;
    EXPECT_EQ(list.CommaText(), QStringLiteral("\"a b\",\"c\"\"d\",,e,\"f,g\""));
    list.SetCommaText(list.CommaText());
    EXPECT_EQ(Lines(list), QStringList({QStringLiteral("a b"), QStringLiteral("c\"d"), QString(),
                                        QStringLiteral("e"), QStringLiteral("f,g")}));

    // Blanks separate too unless the delimiter is strict; a delimiter at the end adds an empty line.
    list.SetCommaText(QStringLiteral("  x y , \"q r\" ,z,"));
    EXPECT_EQ(Lines(list), QStringList({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("q r"),
                                        QStringLiteral("z"), QString()}));
    list.SetDelimiter(QLatin1Char(';'));
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(QStringLiteral(" x y ;'a';\"b;c\""));
    EXPECT_EQ(Lines(list),
              QStringList({QStringLiteral(" x y "), QStringLiteral("'a'"), QStringLiteral("b;c")}));
    EXPECT_EQ(list.DelimitedText(), QStringLiteral(" x y ;'a';\"b;c\""));

    auto singlePtr = ListOf({QString()});
    TScriptStringList& single = *singlePtr;
    EXPECT_EQ(single.CommaText(), QStringLiteral("\"\""));
}

TEST(ScriptStringList, TextAndNameValueLines) {
    TScriptStringList list;
    list.SetText(QStringLiteral("price=100\nCategory=cars - by owner\r\nno separator\rurl=http://x/?a=b"));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(
        list.Text(),
        QStringLiteral("price=100\r\nCategory=cars - by owner\r\nno separator\r\nurl=http://x/?a=b\r\n"));
    EXPECT_EQ(list.Values(QStringLiteral("category")), QStringLiteral("cars - by owner"));
    EXPECT_EQ(list.Values(QStringLiteral("url")), QStringLiteral("http://x/?a=b"));
    EXPECT_EQ(list.Values(QStringLiteral("no separator")), QString());
    EXPECT_EQ(list.Names(2), QString());
    EXPECT_EQ(list.IndexOfName(QStringLiteral("URL")), 3);
    list.SetValues(QStringLiteral("PRICE"), QStringLiteral("90"));
    EXPECT_EQ(list.Strings(0), QStringLiteral("PRICE=90"));
    list.SetValues(QStringLiteral("price"), QString());
    EXPECT_EQ(list.IndexOfName(QStringLiteral("price")), -1);
    list.SetValues(QStringLiteral("new"), QStringLiteral("1"));
    EXPECT_EQ(list.Strings(list.Count() - 1), QStringLiteral("new=1"));
}

TEST(ScriptStringList, FilesAndIndexErrors) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    auto listPtr = ListOf({QStringLiteral("één"), QStringLiteral("two")});
    TScriptStringList& list = *listPtr;
    list.SaveToFile(path);
    TScriptStringList loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(Lines(loaded), Lines(list));
    EXPECT_TRUE(ErrorOf([&] {
                    loaded.LoadFromFile(dir.filePath(QStringLiteral("missing.txt")));
                }).startsWith(QStringLiteral("EFOpenError: ")));
    EXPECT_EQ(Lines(loaded), Lines(list)); // a failed load keeps the lines
    EXPECT_EQ(ErrorOf([&] { loaded.Strings(2); }),
              QStringLiteral("EStringListError: List index out of bounds (2)"));
    EXPECT_EQ(ErrorOf([&] { loaded.Delete(-1); }),
              QStringLiteral("EStringListError: List index out of bounds (-1)"));
    EXPECT_EQ(ErrorOf([&] { loaded.Move(0, 5); }),
              QStringLiteral("EStringListError: List index out of bounds (5)"));
}

TEST(ScriptStringList, ScriptsFreeTheirOwnListsButNotTheHosts) {
    auto environment = OutputEnvironment();
    environment->AddVariable(QStringLiteral("Posts"), QStringLiteral("TStrings"));
    auto posts = std::make_shared<TScriptStringList>();
    posts->SetHostOwned(true);
    auto attached = std::make_shared<TScriptStringList>();
    attached->SetHostOwned(true);
    attached->SetValues(QStringLiteral("price"), QStringLiteral("100"));
    posts->AddObject(QStringLiteral("http://x/1"), attached);
    const QString script = QStringLiteral("var L: TStrings;\nbegin\n  L := TStrings(Posts.Objects[0]);\n  "
                                          "Output(L.Values['price']);\n  L.Free;\n  Posts.Free;\n"
                                          "  Output(IntToStr(Posts.Count));\n  L := TStringList.Create;\n  "
                                          "L.Add('mine');\n  Posts.AddObject('http://x/2', L);\nend.");
    {
        TScriptRun run(ScriptCompile(script, environment));
        run.SetGlobal(QStringLiteral("Posts"), TVariant::FromObject(posts));
        run.Execute();
        EXPECT_EQ(run.Output(), QStringLiteral("1001"));
    }
    // The host's lists outlive the run, and so does the list the script left in them.
    ASSERT_EQ(posts->Count(), 2);
    EXPECT_FALSE(posts->IsFreed());
    EXPECT_EQ(attached->Values(QStringLiteral("price")), QStringLiteral("100"));
    const auto* mine = dynamic_cast<TScriptStringList*>(posts->Objects(1).get());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->Count(), 1);
}

// NUL and the other control characters are blanks between items, as a space is, wherever they stand;
// inside quotes they are kept, and a strict delimiter splits at the delimiter only. Each case runs in
// a child process: a scan that stops moving never returns from the list, where no stop check of a
// run reaches.
TEST(ScriptStringList, DelimitedTextTakesNulAndControlsAsBlanks) {
    const QChar nul(0);
    const auto text = [](const char* aText) { return QString::fromUtf8(aText); };
    // The lines as the list holds them, joined by "|".
    const struct {
        const char* name;
        QString text;
        QChar delimiter;
        bool strict;
        QString lines;
    } kCases[] = {
        {"between items", text("a") + nul + text("b"), u',', false, text("a|b")},
        {"first", nul + text("a,b"), u',', false, text("a|b")},
        {"last", text("a,b") + nul, u',', false, text("a|b")},
        {"alone", QString(nul), u',', false, QString()},
        {"several", QString(3, nul), u',', false, QString()},
        {"after a quote", text("\"x\"") + nul + text("y"), u',', false, text("x|y")},
        {"inside quotes", text("\"x") + nul + text("y\""), u',', false, text("x") + nul + text("y")},
        {"in an unclosed quote", text("\"x") + nul, u',', false, text("x") + nul},
        {"after a delimiter", text("a,") + nul + text(",b"), u',', false, text("a||b")},
        {"before a delimiter", text("a") + nul + text(",b"), u',', false, text("a|b")},
        {"other controls", text("a\x01\x1F b"), u',', false, text("a|b")},
        {"NUL as the delimiter", text("a") + nul + text("b"), nul, false, text("a|b")},
        {"strict keeps it", text("a") + nul + text("b,") + nul, u',', true,
         text("a") + nul + text("b|") + nul},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const TIsolatedOutcome outcome = RunIsolated(
            [&c] {
                TScriptStringList list;
                list.SetDelimiter(c.delimiter);
                list.SetStrictDelimiter(c.strict);
                list.SetDelimitedText(c.text);
                QStringList lines;
                for (int i = 0; i < list.Count(); ++i) {
                    lines << list.Strings(i);
                }
                return lines.join(QLatin1Char('|'));
            },
            std::chrono::seconds(10));
        if (!outcome.Returned) {
            ADD_FAILURE() << (outcome.Hung ? "never returned" : "died");
            continue;
        }
        EXPECT_EQ(outcome.Result, c.lines);
    }

    // The script of the report, whose run no time limit could stop; and a line holding NUL comes back
    // from CommaText as it went in.
    const TIsolatedOutcome script = RunIsolated([] {
        return RunScript(QStringLiteral(
            "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.CommaText := 'a' + #0 + 'b';\n"
            "  Output(IntToStr(L.Count) + L[1]);\n  L.Clear;\n  L.Add('x' + #0 + 'y');\n"
            "  L.CommaText := L.CommaText;\n  Output(' ' + IntToStr(L.Count) + IntToStr(Length(L[0])));\n"
            "end."));
    });
    ASSERT_TRUE(script.Returned) << (script.Hung ? "never returned" : "died");
    EXPECT_EQ(script.Result, QStringLiteral("2b 13"));
}

// The list a script's Split makes within its run holds exactly the fields of the host's Split: empty
// ones at either end, quoted ones holding the delimiter or a doubled quote, text after a closing
// quote, an unclosed quote.
TEST(ScriptStringList, SplitForAScriptGivesTheHostsFields) {
    const struct {
        const char* name;
        QString text;
    } kCases[] = {
        {"nothing", QString()},
        {"one field", QStringLiteral("a")},
        {"fields", QStringLiteral("a,b,c")},
        {"empty between", QStringLiteral("a,,b")},
        {"delimiter last", QStringLiteral("a,")},
        {"delimiter only", QStringLiteral(",")},
        {"delimiter first", QStringLiteral(",a")},
        {"quoted delimiter", QStringLiteral("\"a,b\",c")},
        {"doubled quote", QStringLiteral("\"a\"\"b\"")},
        {"text after the quote", QStringLiteral("\"ab\"c,d")},
        {"unclosed quote", QStringLiteral("\"ab,c")},
        {"quote alone", QStringLiteral("\"")},
    };
    TScriptRun run(ScriptCompile(QStringLiteral("begin end."), OutputEnvironment()));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(*ScriptSplitList(run, QLatin1Char(','), c.text)), Split(QLatin1Char(','), c.text));
    }
}

// Letting go of a list lets go of the objects it holds only where it held their last reference: a
// list still held elsewhere (by a script variable, or a host's list attached to a post) keeps its
// own objects, whichever way the list that held it goes: Delete, Clear, Free, its Objects[]
// replaced, its last reference dropped, or the run's end.
TEST(ScriptStringList, LettingGoOfAListKeepsWhatListsHeldElsewhereHold) {
    auto environment = OutputEnvironment();
    environment->AddVariable(QStringLiteral("Posts"), QStringLiteral("TStrings"));
    const struct {
        const char* Name;
        const char* Release; // what lets go of the list a, which holds b and the host's list
    } kCases[] = {
        {"Delete", "a.Delete(1); a.Delete(0);"},
        {"Clear", "a.Clear;"},
        {"Free", "a.Free;"},
        {"Objects replaced", "a.Objects[0] := nil; a.Objects[1] := nil;"},
        {"Text set", "a.Text := 'other';"},
        {"the last reference", "a := nil;"},
        {"the run's end", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        // The host's post with its attached list, which holds an object of the host's own.
        auto posts = std::make_shared<TScriptStringList>();
        posts->SetHostOwned(true);
        auto attached = std::make_shared<TScriptStringList>();
        attached->SetHostOwned(true);
        auto held = std::make_shared<TScriptStringList>();
        held->SetHostOwned(true);
        attached->AddObject(QStringLiteral("held"), held);
        posts->AddObject(QStringLiteral("http://x/1"), attached);
        const QString script =
            QStringLiteral(
                "var a, b, c: TStringList;\nbegin\n"
                "  c := TStringList.Create; c.Add('kept');\n"
                "  b := TStringList.Create; b.AddObject('x', c);\n"
                "  a := TStringList.Create; a.AddObject('b', b); a.AddObject('post', Posts.Objects[0]);\n"
                "  %1\n"
                "  if b.Objects[0] = nil then Output('b lost c') else Output(TStrings(b.Objects[0])[0]);\n"
                "end.")
                .arg(QString::fromUtf8(c.Release));
        {
            TScriptRun run(ScriptCompile(script, environment));
            run.SetGlobal(QStringLiteral("Posts"), TVariant::FromObject(posts));
            run.Execute();
            EXPECT_EQ(run.Output(), QStringLiteral("kept"));
        }
        // After the run, which let go of what its objects held.
        ASSERT_EQ(attached->Count(), 1);
        EXPECT_EQ(attached->Objects(0), held);
    }
}
