// What a host gets from the interpreter: global variables it sets and reads, classes of its own with
// constructors, properties and methods, routines that write var parameters or fail, clean-ups that
// run however a script ends, and one compiled program run many times.
#include "tst_ScriptSupport.h"

#include <gtest/gtest.h>

namespace {

// The script reads and writes these C++ fields only through the callbacks registered in
// PostEnvironment. The inherited constructor takes the script class the object belongs to.
class TPost : public TScriptObject {
public:
    using TScriptObject::TScriptObject;
    QString Caption;
    double Price = 0;
};

// A dynamic_cast to a reference throws std::bad_cast when the object is not a TPost. The callbacks
// rely on the class factory below creating TPost for the TPost class.
TPost& Post(TScriptObject& aObject) {
    return dynamic_cast<TPost&>(aObject);
}

// An environment with a TPost class and a global "Post" of it.
std::shared_ptr<TScriptEnvironment> PostEnvironment() {
    // The factory lambda builds the C++ object for the class it is given. That is how TPost.Create
    // in a script ends up with a TPost for the constructor callback to fill.
    auto environment = OutputEnvironment();
    auto postClass =
        environment->AddClass(QStringLiteral("TPost"), QStringLiteral("TObject"),
                              [](const TScriptClassPtr& aClass) { return std::make_shared<TPost>(aClass); });
    // The signature is given as script text, and arguments reach the callback by position: 0 is
    // the caption and 1 is the price. The empty TVariant returned is not the constructed object.
    environment->AddMethod(*postClass,
                           QStringLiteral("constructor Create(const aCaption: string; aPrice: Double);"),
                           [](TScriptRun&, TScriptObject& aSelf, const TScriptArgs& aArgs) {
                               Post(aSelf).Caption = aArgs.String(0);
                               Post(aSelf).Price = aArgs.Double(1);
                               return TVariant();
                           });
    // Caption gets both a getter and a setter. Price below gets only a getter, so a script
    // assignment to Price is refused at compile time, as ClassesOfTheHost... checks.
    environment->AddProperty(
        *postClass, QStringLiteral("property Caption: string;"),
        [](TScriptRun&, TScriptObject& aSelf, const TScriptArgs&) { return TVariant(Post(aSelf).Caption); },
        [](TScriptRun&, TScriptObject& aSelf, const TScriptArgs&, const TVariant& aValue) {
            Post(aSelf).Caption = aValue.RawString();
        });
    environment->AddProperty(
        *postClass, QStringLiteral("property Price: Double;"),
        [](TScriptRun&, TScriptObject& aSelf, const TScriptArgs&) { return TVariant(Post(aSelf).Price); });
    // When a script calls Describe without arguments, slot 0 still holds the default '#'. That is
    // why p.Describe gives "#Car".
    environment->AddMethod(*postClass,
                           QStringLiteral("function Describe(const aPrefix: string = '#'): string;"),
                           [](TScriptRun&, TScriptObject& aSelf, const TScriptArgs& aArgs) {
                               return TVariant(aArgs.String(0) + Post(aSelf).Caption);
                           });
    environment->AddVariable(QStringLiteral("Post"), QStringLiteral("TPost"));
    return environment;
}

} // namespace

// Global names are found regardless of case, so "count" and "TITLE" reach Count and Title. A
// variable the script itself declares, Mine, can be read back after the run. Setting a global to a
// value its type cannot take, or naming an unknown global, throws Exception.
TEST(ScriptHost, GlobalsAreSetBeforeARunAndReadAfterIt) {
    auto environment = OutputEnvironment();
    environment->AddVariable(QStringLiteral("Count"), QStringLiteral("Integer"));
    environment->AddVariable(QStringLiteral("Title"), QStringLiteral("string"));
    environment->AddVariable(QStringLiteral("Amount"), QStringLiteral("Double"));
    const auto program = ScriptCompile(
        QStringLiteral(
            "var Mine: string;\nbegin\n  Count := Count * 2; Title := Title + '!'; Amount := Amount / 4;\n"
            "  Mine := 'kept';\nend."),
        environment);
    TScriptRun run(program);
    run.SetGlobal(QStringLiteral("count"), TVariant(21));
    run.SetGlobal(QStringLiteral("Title"), TVariant(QStringLiteral("Hi")));
    run.SetGlobal(QStringLiteral("Amount"), TVariant(10)); // a whole number fits a float variable
    run.Execute();
    EXPECT_EQ(run.Global(QStringLiteral("Count")).RawInt(), 42);
    EXPECT_EQ(run.Global(QStringLiteral("TITLE")).RawString(), QStringLiteral("Hi!"));
    EXPECT_EQ(run.Global(QStringLiteral("Amount")).RawDouble(), 2.5);
    EXPECT_EQ(run.Global(QStringLiteral("Mine")).RawString(), QStringLiteral("kept"));
    EXPECT_THROW(run.SetGlobal(QStringLiteral("Count"), TVariant(QStringLiteral("x"))), Exception);
    EXPECT_THROW(run.SetGlobal(QStringLiteral("Nothing"), TVariant(1)), Exception);
    EXPECT_THROW(run.Global(QStringLiteral("Nothing")), Exception);

    // The same program runs again with other values, sharing nothing with the first run.
    TScriptRun second(program);
    // Title is not set in this run, so it starts empty and the script makes it "!". The first
    // run's Count still reads 42 afterwards.
    second.SetGlobal(QStringLiteral("Count"), TVariant(1));
    second.Execute();
    EXPECT_EQ(second.Global(QStringLiteral("Count")).RawInt(), 2);
    EXPECT_EQ(second.Global(QStringLiteral("Title")).RawString(), QStringLiteral("!"));
    EXPECT_EQ(run.Global(QStringLiteral("Count")).RawInt(), 42);
}

// The host builds the object that is given to the script as the global Post, and it sees the
// script's change to Caption afterwards. The output is assembled as "#Car", "@Boats",
// FloatToStr(99.5 + 1500) = "1599.5" and p.ClassName = "TPost".
TEST(ScriptHost, ClassesOfTheHostHaveConstructorsPropertiesAndMethods) {
    auto environment = PostEnvironment();
    auto post = std::make_shared<TPost>(environment->FindClass(QStringLiteral("TPost")));
    post->Caption = QStringLiteral("Boat");
    post->Price = 1500;
    TScriptRun run(ScriptCompile(
        QStringLiteral(
            "var p: TPost;\nbegin\n  p := TPost.Create('Car', 99.5);\n  Post.Caption := Post.Caption + 's';\n"
            "  Output(p.Describe + Post.Describe('@') + FloatToStr(p.Price + Post.Price) + "
            "p.ClassName);\nend."),
        environment));
    run.SetGlobal(QStringLiteral("Post"), TVariant::FromObject(post));
    run.Execute();
    EXPECT_EQ(run.Output(), QStringLiteral("#Car@Boats1599.5TPost"));
    EXPECT_EQ(post->Caption, QStringLiteral("Boats"));

    // Both faults are reported in one compile error, in source order, and do not stop at the
    // first. One is the assignment to the read-only Price; the other is a constructor called on an
    // instance and not on the class.
    try {
        ScriptCompile(QStringLiteral("begin Post.Price := 1; Post.Create('x', 1); end."), environment);
        FAIL() << "compiled";
    } catch (const EScriptCompileError& e) {
        ASSERT_EQ(e.Messages().size(), 2u);
        EXPECT_EQ(e.Messages()[0].Text, QStringLiteral("Left side cannot be assigned to"));
        EXPECT_EQ(e.Messages()[1].Text,
                  QStringLiteral("Constructors are called on a class, such as TPost.Create"));
    }
}

// SplitAt returns its results by writing argument slots 1 and 2, the var parameters. For "me@host"
// the '@' is at 2, which gives "me" and "host". A C++ Exception thrown by Fails reaches the script
// as a catchable Exception with the same message.
TEST(ScriptHost, HostRoutinesWriteVarParametersAndTheirFailuresReachTheScript) {
    auto environment = OutputEnvironment();
    environment->AddRoutine(QStringLiteral("procedure SplitAt(const S: string; var Left, Right: string);"),
                            [](TScriptRun&, const TScriptArgs& aArgs) {
                                const qsizetype at = aArgs.String(0).indexOf(QLatin1Char('@'));
                                aArgs[1] = TVariant(aArgs.String(0).left(at));
                                aArgs[2] = TVariant(aArgs.String(0).mid(at + 1));
                                return TVariant();
                            });
    environment->AddRoutine(
        QStringLiteral("function Fails(const Why: string): Integer;"),
        [](TScriptRun&, const TScriptArgs& aArgs) -> TVariant { throw Exception(aArgs.String(0)); });
    EXPECT_EQ(RunScript(QStringLiteral("var a, b: string;\nbegin\n  SplitAt('me@host', a, b);\n"
                                       "  try Fails('relay down'); except on E: Exception do Output(a + '/' "
                                       "+ b + ' ' + E.Message); end;\nend."),
                        environment),
              QStringLiteral("me/host relay down"));
    try {
        RunScript(QStringLiteral("var i: Integer;\nbegin\n  i := 1 + Fails('unhandled');\nend."),
                  environment);
        FAIL() << "ran";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("Exception"));
        EXPECT_EQ(e.Message(), QStringLiteral("unhandled"));
        EXPECT_EQ(e.Pos().Line, 3);
        EXPECT_EQ(e.Pos().Column, 12);
    }
}

// Cleanups run in the reverse order of their AddCleanup calls. They run when the script ends
// normally, when it raises an error, and when it is stopped. StopMe asks for an abort and then
// checks for it, which throws straight away from inside the routine.
TEST(ScriptHost, CleanupsRunHoweverTheScriptEnds) {
    QStringList log;
    auto environment = OutputEnvironment();
    // As a named lock would be: taken by a routine, given back when the script ends.
    environment->AddRoutine(QStringLiteral("procedure Take(const aName: string);"),
                            [&log](TScriptRun& aRun, const TScriptArgs& aArgs) {
                                const QString name = aArgs.String(0);
                                log.append(QStringLiteral("take ") + name);
                                // name is captured by value because the cleanup runs after this
                                // call has returned. log is captured by reference and outlives
                                // every run in the test.
                                aRun.AddCleanup([&log, name] { log.append(QStringLiteral("give ") + name); });
                                return TVariant();
                            });
    environment->AddRoutine(QStringLiteral("procedure StopMe;"), [](TScriptRun& aRun, const TScriptArgs&) {
        aRun.RequestAbort();
        aRun.CheckAbort();
        return TVariant();
    });

    RunScript(QStringLiteral("begin Take('a'); Take('b'); end."), environment);
    EXPECT_EQ(log, QStringList({QStringLiteral("take a"), QStringLiteral("take b"), QStringLiteral("give b"),
                                QStringLiteral("give a")}));
    log.clear();
    EXPECT_THROW(
        RunScript(QStringLiteral("var i: Integer; begin Take('c'); i := 0; i := 1 div i; end."), environment),
        EScriptError);
    EXPECT_EQ(log, QStringList({QStringLiteral("take c"), QStringLiteral("give c")}));
    log.clear();
    // A stop is no error the script can catch; finally blocks still run.
    EXPECT_THROW(
        RunScript(QStringLiteral("begin Take('d'); try try StopMe; except Output('caught'); end; finally "
                                 "Take('e'); end; Output('after'); end."),
                  environment),
        EScriptAborted);
    EXPECT_EQ(log, QStringList({QStringLiteral("take d"), QStringLiteral("take e"), QStringLiteral("give e"),
                                QStringLiteral("give d")}));
}

// Each post is a name=value string list attached as the object of a URL line in Posts. The average
// script keeps the dealer posts priced above 0. "BY DEALER" matches after LowerCase, and "0" is
// left out, so it uses 20 and 2.5 and gets 22.5 / 2 = 11.25. The final Count checks that neither
// script changed the host's list.
TEST(ScriptHost, PriceScriptsRunOverAPostsListOfAttachedValues) {
    auto environment = OutputEnvironment();
    environment->AddVariable(QStringLiteral("Posts"), QStringLiteral("TStrings"));
    auto posts = std::make_shared<TScriptStringList>();
    posts->SetHostOwned(true);
    const std::pair<const char*, const char*> kPosts[] = {{"100", "cars & trucks - by owner"},
                                                          {"20", "cars & trucks - by dealer"},
                                                          {"3", "cars & trucks - by owner"},
                                                          {"0", "cars & trucks - by dealer"},
                                                          {"2.5", "boats - BY DEALER"}};
    int number = 0;
    for (const auto& [price, category] : kPosts) {
        auto values = std::make_shared<TScriptStringList>();
        values->SetHostOwned(true);
        values->SetValues(QStringLiteral("price"), QString::fromUtf8(price));
        values->SetValues(QStringLiteral("category"), QString::fromUtf8(category));
        posts->AddObject(QStringLiteral("http://x/%1").arg(++number), values);
    }
    const QString average = QStringLiteral(
        "// Returns the average price of all the posts \"by dealer\"\n// that have a price greater than 0.\n"
        "var\n  i, count: Integer;\n  sum, price: Extended;\n  post: TStrings;\nbegin\n  sum := 0;\n  count "
        ":= 0;\n"
        "  for i := 0 to Posts.Count - 1 do\n  begin\n    post := TStrings(Posts.Objects[i]);\n"
        "    price := StrToFloat(post.Values['price']);\n"
        "    if (price > 0) and (Pos('by dealer', LowerCase(post.Values['category'])) > 0) then\n    begin\n"
        "      sum := sum + price;\n      count := count + 1;\n    end;\n  end;\n"
        "  if count > 0 then\n    Output(FormatFloat(',0.00', sum / count));\nend.");
    const QString medium = QStringLiteral(
        "// Returns the medium price of all the posts\n// that have a price greater than 0.\n"
        "var\n  i: Integer;\n  prices: TStringList;\n  post: TStrings;\nbegin\n  prices := "
        "TStringList.Create;\n  try\n"
        "    for i := 0 to Posts.Count - 1 do\n    begin\n      post := TStrings(Posts.Objects[i]);\n"
        "      if StrToFloat(post.Values['price']) > 0 then\n        prices.Add(post.Values['price']);\n    "
        "end;\n"
        "    prices.Sort;\n    if prices.Count > 0 then\n      Output(prices[prices.Count div 2]);\n  "
        "finally\n"
        "    prices.Free;\n  end;\nend.");
    // Each script is compiled on its own and given the same Posts object. The two runs therefore
    // read identical data.
    const auto run = [&](const QString& aSource) {
        TScriptRun scriptRun(ScriptCompile(aSource, environment));
        scriptRun.SetGlobal(QStringLiteral("Posts"), TVariant::FromObject(posts));
        scriptRun.Execute();
        return scriptRun.Output();
    };
    EXPECT_EQ(run(average), QStringLiteral("11.25"));
    EXPECT_EQ(run(medium), QStringLiteral("20")); // "100", "2.5", "20", "3" sorted as text
    EXPECT_EQ(posts->Count(), 5);
}

// Initial values are applied again in every run and every call. In each run a[0] becomes 1 + 10 =
// 11 and n becomes 6, printing "116". The local b starts as ('x', 'y') on both calls, so P prints
// "x!" twice. The second run prints the same, so nothing from the first run is kept.
TEST(ScriptHost, InitialisedVariablesStartAfreshInEveryRun) {
    const auto program = ScriptCompile(
        QStringLiteral(
            "var a: array[0..1] of Integer = (1, 2); n: Integer = 5;\n"
            "procedure P; var b: array[1..2] of string = ('x', 'y'); begin b[1] := b[1] + '!'; Output(b[1]); "
            "end;\n"
            "begin a[0] := a[0] + 10; n := n + 1; P; P; Output(IntToStr(a[0]) + IntToStr(n)); end."),
        OutputEnvironment());
    for (int i = 0; i < 2; ++i) {
        TScriptRun run(program);
        run.Execute();
        EXPECT_EQ(run.Output(), QStringLiteral("x!x!116"));
    }
}

// Each call without an argument gets its own copy of [1, 2]. Both calls return 1 + 10 = 11, giving
// "1111", not 11 followed by 21.
TEST(ScriptHost, DefaultArraysAreNotChangedByTheRoutine) {
    EXPECT_EQ(RunScript(QStringLiteral("function F(a: array of Integer = [1, 2]): Integer;\n"
                                       "begin a[0] := a[0] + 10; Result := a[0]; end;\n"
                                       "begin Output(IntToStr(F) + IntToStr(F)); end.")),
              QStringLiteral("1111"));
}
