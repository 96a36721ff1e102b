// The interpreter against small scripts: one row per feature the script host and its users need,
// each with the exact output; compile errors with their line and column; run-time errors with the
// error class, text and position.
#include "tst_ScriptSupport.h"
#include "uLogger.h"

#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <deque>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One row of the language table. Name is only for messages. Source is a whole program that is
// compiled and run. Output is the complete text it must give, compared as a whole, so a row like
// StringListMembers must spell out the "\r\n" breaks of TStrings.Text. All three point at string
// literals, which live for the whole program, so the table needs no copies.
struct TScriptCase {
    const char* Name;
    const char* Source;
    const char* Output;
};
// gtest finds this PrintTo by argument-dependent lookup in this namespace whenever it prints a
// parameter; printing only the name keeps multi-line sources out of failure reports.
void PrintTo(const TScriptCase& aCase, std::ostream* aOut) {
    *aOut << aCase.Name;
}

// Fixture with no state of its own: each instantiated row gets a fresh one and reads its row
// through GetParam.
class ScriptFeature : public ::testing::TestWithParam<TScriptCase> {};

} // namespace

// Compiles and runs one row's script and compares the whole output text; a script failure that
// surfaces as an Exception becomes a failure carrying the row name and the error text.
TEST_P(ScriptFeature, GivesItsOutput) {
    const TScriptCase& c = GetParam();
    QString output;
    try {
        output = RunScript(QString::fromUtf8(c.Source));
    } catch (const Exception& e) {
        // FAIL() returns from the test body rather than throwing, so the comparison below is
        // reached only when RunScript returned normally.
        FAIL() << c.Name << ": " << e.Message();
    }
    // Both sides are decoded from UTF-8, so the accented letters in the StringRoutines row compare
    // as the same characters on each side.
    EXPECT_EQ(output, QString::fromUtf8(c.Output));
}

// Test names take the row index, not Name; Name shows only through PrintTo. Worked traces: in
// ArithmeticAndPrecedence 7 div 2 is 3 and 7 mod 2 * 10 is 10, so 3 + 10 - -1 gives 14, while 7 /
// 2 + 1 is the float 4.5. In WhileRepeatBreakContinue the odd i from 1 to 7 add up to 16, the loop
// breaks at i = 9, and Dec by 3 goes 6, 3, 0, -3 before i < 0 holds. In IfElseAndForLoops the
// empty 5 to 4 loop leaves i at 1.
INSTANTIATE_TEST_SUITE_P(
    Language, ScriptFeature,
    ::testing::Values(
        TScriptCase{"CommentsVarSectionAndMainBlock",
                    "// Returns two\n// lines of comments first.\nvar a: Integer; { braces } (* parens *)\n"
                    "begin\n  a := 2; // trailing\n  Output(IntToStr(a));\nend.",
                    "2"},
        TScriptCase{"ProgramAndUsesClausesAreAccepted",
                    "program Test; uses Classes, SysUtils;\nbegin Output('ok') end.", "ok"},
        TScriptCase{
            "ArithmeticAndPrecedence",
            "var i: Integer; d: Double;\nbegin\n  i := 7 div 2 + 7 mod 2 * 10 - -1;\n  d := 7 / 2 + 1;\n"
            "  Output(IntToStr(i) + ' ' + FloatToStr(d) + ' ' + IntToStr(2 + 3 * 4) + ' ' + IntToStr((2 + 3) "
            "* 4));\nend.",
            "14 4.5 14 20"},
        TScriptCase{
            "BooleansShortCircuitAndNot",
            "var b: Boolean; L: TStringList;\nbegin\n  L := nil;\n  b := (L <> nil) and (L.Count > 0);\n"
            "  if not b or (1 > 2) then Output('short ');\n  b := True xor False;\n  Output(BoolToStr(b, "
            "True));\nend.",
            "short True"},
        TScriptCase{
            "ComparisonsOfNumbersAndStrings",
            "procedure P(b: Boolean); begin if b then Output('1') else Output('0'); end;\n"
            "begin P(3 >= 3); P(2.5 < 2); P('B' < 'a'); P('abc' = 'abc'); P('a' <> 'A'); P(1 = 1.0); end.",
            "101111"},
        TScriptCase{"IfElseAndForLoops",
                    "var i: Integer; s: string;\nbegin\n  for i := 3 downto 1 do\n    if Odd(i) then s := s "
                    "+ 'o' else s := s + 'e';\n"
                    "  for i := 5 to 4 do s := s + 'never';\n  Output(s + IntToStr(i));\nend.",
                    "oeo1"},
        TScriptCase{"WhileRepeatBreakContinue",
                    "var i, n: Integer;\nbegin\n  i := 0; n := 0;\n  while True do begin\n    Inc(i);\n"
                    "    if i mod 2 = 0 then Continue;\n    if i > 7 then Break;\n    n := n + i;\n  end;\n"
                    "  repeat Dec(i, 3) until i < 0;\n  Output(IntToStr(n) + ' ' + IntToStr(i));\nend.",
                    "16 -3"},
        TScriptCase{
            "CaseOfOrdinalsRangesAndStrings",
            "procedure C(i: Integer); begin case i of 1: Output('one'); 2, 3: Output('few'); 4..9: "
            "Output('some'); "
            "else Output('many'); end; end;\n"
            "procedure S(const s: string); begin case LowerCase(s) of 'by owner': Output('O'); 'by dealer': "
            "Output('D'); end; end;\n"
            "begin C(1); C(3); C(7); C(10); S('BY Owner'); S('by dealer'); S('x'); end.",
            "onefewsomemanyOD"},
        TScriptCase{"RoutinesWithVarConstOutParameters",
                    "procedure P(var x: Integer; const y: Integer; out z: string; w: Integer);\n"
                    "begin x := x + y; z := 'set'; w := 100; end;\n"
                    "var a, w: Integer; s: string;\nbegin a := 1; w := 5; s := 'old'; P(a, 2, s, w);\n"
                    "  Output(IntToStr(a) + s + IntToStr(w));\nend.",
                    "3set5"},
        TScriptCase{
            "FunctionsResultExitAndRecursion",
            "function Fact(n: Integer): Int64; begin if n <= 1 then begin Result := 1; Exit; end; "
            "Result := n * Fact(n - 1); end;\n"
            "function Sign(n: Integer): string; begin if n < 0 then Exit('minus'); Sign := 'plus'; end;\n"
            "begin Output(IntToStr(Fact(20)) + Sign(-1) + Sign(1)); end.",
            "2432902008176640000minusplus"},
        // Routine calls nest as deep as the limit of 1000; one more is "Stack overflow" (ScriptRunError).
        TScriptCase{
            "RecursionAtTheCallLimit",
            "function F(n: Integer): Integer;\nbegin\n  if n <= 1 then Result := 1 else Result := F(n - 1) + "
            "1;\nend;\nbegin Output(IntToStr(F(1000))); end.",
            "1000"},
        TScriptCase{"ForwardDeclarationsAndDefaultParameters",
                    "function IsEven(n: Integer): Boolean; forward;\n"
                    "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := "
                    "IsEven(n - 1); end;\n"
                    "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := "
                    "IsOdd(n - 1); end;\n"
                    "function Greet(const Name: string; const Greeting: string = 'Hello'): string;\n"
                    "begin Result := Greeting + ' ' + Name; end;\n"
                    "begin Output(BoolToStr(IsEven(10), True) + Greet('a') + Greet('b', 'Bye')); end.",
                    "TrueHello aBye b"},
        TScriptCase{
            "ConstAndTypeSections",
            "const N = 3; Name = 'x' + 'y'; Big = N * 1000; Primes: array[1..3] of Integer = (2, 3, 5);\n"
            "type TTriple = array[1..N] of Integer; TSmall = 1..10;\n"
            "var t: TTriple; s: TSmall; i: Integer;\nbegin\n  for i := Low(t) to High(t) do t[i] := "
            "Primes[i] * 10;\n"
            "  s := 7;\n  Output(Name + IntToStr(Big) + IntToStr(t[3]) + IntToStr(s) + "
            "IntToStr(High(TSmall)));\nend.",
            "xy300050710"},
        TScriptCase{
            "StaticArraysAreValuesDynamicArraysShared",
            "type TPair = array[0..1] of Integer;\nvar a, b: TPair; d, e: array of string; m: array[1..2, "
            "1..2] of Integer;\n"
            "begin\n  a[0] := 1; b := a; b[0] := 2;\n  SetLength(d, 2); d[0] := 'x'; e := d; e[0] := 'y';\n"
            "  m[2, 1] := 21;\n  SetLength(d, 3);\n"
            "  Output(IntToStr(a[0]) + IntToStr(b[0]) + d[0] + e[0] + IntToStr(m[2][1]) + "
            "IntToStr(Length(d)) "
            "+ IntToStr(Length(e)) + IntToStr(High(d)) + IntToStr(Length(Copy(d, 1, 5))));\nend.",
            "12yy213222"},
        TScriptCase{"VarArgumentsOutliveTheArrayOrRecordHoldingThem",
                    "type TR = record a: Integer; end;\nvar d: array of Integer; r, r2: TR;\n"
                    "procedure Grow(var x: Integer); begin SetLength(d, 1000); x := 7; end;\n"
                    "procedure Replace(var x: Integer); begin r := r2; x := 7; end;\n"
                    "begin SetLength(d, 1); Grow(d[0]); r.a := 1; Replace(r.a);\n"
                    "  Output(IntToStr(Length(d)) + ' ' + IntToStr(d[0]) + ' ' + IntToStr(r.a));\nend.",
                    "1000 0 0"},
        TScriptCase{
            "OpenArrayParameters",
            "function Sum(const Values: array of Integer): Integer; var i: Integer;\n"
            "begin Result := 0; for i := Low(Values) to High(Values) do Result := Result + Values[i]; end;\n"
            "var d: array of Integer;\nbegin SetLength(d, 2); d[0] := 4; d[1] := 5;\n"
            "  Output(IntToStr(Sum([1, 2, 3])) + ' ' + IntToStr(Sum(d)) + ' ' + IntToStr(Sum([])));\nend.",
            "6 9 0"},
        TScriptCase{
            "RecordsAreCopiedAndPassedByValue",
            "type TPoint = record X, Y: Integer; end; TLine = record A, B: TPoint; Name: string; end;\n"
            "procedure Move(p: TPoint; var q: TPoint); begin p.X := 100; q.X := p.X + 1; end;\n"
            "var l, k: TLine;\nbegin\n  l.A.X := 1; l.Name := 'first'; k := l; k.A.X := 2; k.Name := "
            "'second';\n"
            "  Move(l.A, l.B);\n  Output(IntToStr(l.A.X) + IntToStr(k.A.X) + l.Name + k.Name + "
            "IntToStr(l.B.X));\nend.",
            "12firstsecond101"},
        TScriptCase{
            "EnumerationsAndSets",
            "type TColor = (clRed, clGreen, clBlue); TColors = set of TColor;\n"
            "var c: TColor; s: TColors; t: string; ch: Char;\nbegin\n  s := [clRed, clBlue];\n  Include(s, "
            "clGreen); Exclude(s, clRed);\n"
            "  for c := Low(TColor) to High(TColor) do if c in s then t := t + IntToStr(Ord(c));\n"
            "  if (s * [clRed, clGreen] = [clGreen]) and ([clBlue] <= s) then t := t + 'y';\n"
            "  c := Succ(clRed); t := t + IntToStr(Ord(c)) + IntToStr(Ord(Pred(clBlue)));\n"
            "  for ch := 'a' to 'e' do if ch in ['b'..'d', 'x'] then t := t + ch;\n  Output(t);\nend.",
            "12y11bcd"},
        TScriptCase{
            "StringIndexingAndLiterals",
            "var s: string; i, n: Integer;\nbegin\n  s := 'it''s'#33;\n  s[1] := UpCase(s[1]);\n  n := 0;\n"
            "  for i := 1 to Length(s) do if s[i] = 't' then Inc(n);\n"
            "  Output(s + IntToStr(n) + IntToStr($1F) + Chr(65) + IntToStr(Ord('a')) + "
            "IntToStr(Length(#13#10)));\nend.",
            "It's!131A972"},
        TScriptCase{"IntegerTypesWrapAndBitOperators",
                    "var b: Byte; s: ShortInt; w: Word; c: Cardinal; i: Integer; big: Int64;\nbegin\n"
                    "  b := 250; b := b + 10; s := 127; Inc(s); w := 0; Dec(w); c := 0; c := c - 1;\n"
                    "  i := MaxInt; i := i + 1; big := Int64(MaxInt) * 4;\n"
                    "  Output(Format('%d %d %d %d %d %d %d %d %d', [b, s, w, c, i, big, 1 shl 4, 256 shr 4, "
                    "5 xor 3]));\nend.",
                    "4 -128 65535 4294967295 -2147483648 8589934588 16 16 6"},
        TScriptCase{"TryFinallyExceptAndRaise",
                    "var log: string;\nprocedure Fail(const m: string); begin raise Exception.Create(m); "
                    "end;\nbegin\n"
                    "  try\n    try log := log + 'a'; Fail('x'); log := log + 'never';\n    finally log := "
                    "log + 'f'; end;\n"
                    "  except\n    on E: EConvertError do log := log + 'wrong';\n    on E: Exception do log "
                    ":= log + 'e' + E.Message;\n  end;\n"
                    "  try StrToInt('q'); except on EConvertError do log := log + 'c'; end;\n"
                    "  try try Fail('inner'); except log := log + 'r'; raise; end; except on E: Exception do "
                    "log := log + E.Message; end;\n"
                    "  try RaiseException(erCustomError, 'custom'); except log := log + "
                    "ExceptionToString(ExceptionType, ExceptionParam); end;\n"
                    "  Output(log);\nend.",
                    "afexcrinnercustom"},
        TScriptCase{
            "StringRoutines",
            "var s: string;\nbegin\n  s := 'Hello World';\n  Delete(s, 6, 6); Insert(', you', s, 6);\n"
            "  Output(s + '|' + Copy('abcdef', 2, 3) + Copy('abc', 0, 2) + Copy('abc', 5, 1) + '|' + "
            "IntToStr(Pos('lo', s)) + '|'\n"
            "    + Trim('  x  ') + '|' + TrimLeft(' y ') + '|' + TrimRight(' z ') + '|' + UpperCase('aé') + "
            "LowerCase('BÉ') + '|'\n"
            "    + StringOfChar('-', 3) + StringReplace('a.b.c', '.', '/', [rfReplaceAll]) + "
            "StringReplace('AaA', 'a', '_', [rfIgnoreCase])\n"
            "    + '|' + QuotedStr('it''s') + '|' + IntToStr(StrToIntDef('12x', 7)) + IntToStr(StrToInt(' "
            "42')) + '|' + IntToHex(255, 4));\nend.",
            "Hello, you|bcdab|4|x|y | z|AébÉ|---a/b/c_aA|'it''s'|742|00FF"},
        TScriptCase{"NumberRoutines",
                    "begin\n  Output(Format('%d %d %d %d %d %d ', [Round(2.5), Round(3.5), Round(-2.5), "
                    "Trunc(-2.7), Ceil(1.2), Floor(-1.2)]));\n"
                    "  Output(FloatToStr(Abs(-2.5)) + ' ' + IntToStr(Abs(-3)) + ' ' + FloatToStr(Sqrt(16)) + "
                    "' ' + IntToStr(Max(3, 9)) + ' ' +\n"
                    "    FloatToStr(Min(1.5, 2)) + ' ' + FloatToStr(StrToFloat('1.25e2')) + ' ' + "
                    "FloatToStr(StrToFloatDef('x', -1)) + ' ' +\n"
                    "    FormatFloat(',0.00', 1234.567) + ' ' + FloatToStr(RoundTo(2.345, -2)) + ' ' + "
                    "FloatToStr(Int(2.7) + Frac(0.25)));\nend.",
                    "2 4 -2 -2 2 -2 2.5 3 4 9 1.5 125 -1 1,234.57 2.34 2.25"},
        TScriptCase{"VariantsFollowDelphiRules",
                    "var v, w: Variant; s: string;\nbegin\n  v := Null;\n  if VarIsNull(v) then s := 'null "
                    "';\n  v := Unassigned;\n"
                    "  if VarIsEmpty(v) then s := s + 'empty ';\n  v := '3'; w := v + 1; s := s + "
                    "VarToStr(w) + ' ';\n"
                    "  v := 'a'; w := v + 'b'; s := s + w + ' ';\n  v := 2.5; s := s + IntToStr(v) + ' ';\n"
                    "  v := True; if v then s := s + 'true ';\n  v := Null; w := v + 1; if VarIsNull(w) then "
                    "s := s + 'nullsum ';\n"
                    "  if v = Null then s := s + 'eq';\n  Output(s);\nend.",
                    "null empty 4 ab 2 true nullsum eq"},
        TScriptCase{
            "ObjectsClassNameIsAsAssigned",
            "var o: TObject; L: TStrings;\nbegin\n  o := TStringList.Create;\n  if o is TStrings then "
            "Output(o.ClassName + ' ');\n"
            "  L := o as TStrings; L.Add('x');\n  if Assigned(L) and not (o is Exception) then "
            "Output(IntToStr(TStringList(o).Count));\n"
            "  o.Free; o := nil; o.Free;\n  o := TObject.Create; Output(' ' + o.ClassName); o.Free;\nend.",
            "TStringList 1 TObject"},
        TScriptCase{
            "StringListMembers",
            "var L: TStringList; i: Integer; s: string;\nbegin\n  L := TStringList.Create;\n  try\n"
            "    L.Add('b=2'); L.Append('A=1'); L.Insert(0, 'c=3'); L.Values['d'] := '4'; L.Values['c'] := "
            "'';\n"
            "    s := L.Text + '|' + L.Names[0] + L.ValueFromIndex[1] + L.Values['a'] + "
            "IntToStr(L.IndexOf('a=1')) +\n"
            "      IntToStr(L.IndexOfName('D')) + '|';\n"
            "    L.Exchange(0, 2); L.Move(2, 0); L.Delete(1);\n    s := s + L.CommaText + '|';\n"
            "    L.Clear; L.Delimiter := ';'; L.StrictDelimiter := True; L.DelimitedText := 'x y;\"q;r\";';\n"
            "    for i := 0 to L.Count - 1 do s := s + '[' + L[i] + ']';\n"
            "    L.CommaText := 'x, \"y z\" ,w'; s := s + IntToStr(L.Count) + L.Strings[1];\n    "
            "Output(s);\n  finally\n    L.Free;\n  end;\nend.",
            "b=2\r\nA=1\r\nd=4\r\n|b1112|b=2,A=1|[x y][q;r][]3y z"},
        TScriptCase{"SortedStringListFindAndDuplicates",
                    "var L: TStringList; i: Integer; s: string;\nbegin\n  L := TStringList.Create;\n"
                    "  L.Add('100'); L.Add('20'); L.Add('3');\n  L.Sort;\n  s := L[L.Count div 2] + ' ';\n"
                    "  L.Clear; L.Sorted := True; L.Add('b'); L.Add('a'); L.Add('B'); L.Add('c');\n"
                    "  if L.Find('C', i) then s := s + IntToStr(i);\n  s := s + ' ' + L.CommaText + ' ';\n"
                    "  L.Duplicates := dupError;\n  try L.Add('A'); except s := s + 'dup'; end;\n  "
                    "Output(s);\n  L.Free;\nend.",
                    "20 2 a,b,c dup"},
        TScriptCase{"AttachedListsReadThroughTypecasts",
                    "var Posts, Item: TStringList; i: Integer; total: Double;\nbegin\n  Posts := "
                    "TStringList.Create;\n"
                    "  for i := 1 to 3 do begin\n    Item := TStringList.Create;\n    Item.Values['price'] "
                    ":= IntToStr(i * 10) + '.5';\n"
                    "    Posts.AddObject('http://x/' + IntToStr(i), Item);\n  end;\n  total := 0;\n"
                    "  for i := 0 to Posts.Count - 1 do total := total + "
                    "StrToFloat(TStrings(Posts.Objects[i]).Values['price']);\n"
                    "  Output(FormatFloat(',0.00', total / Posts.Count) + ' ' + Posts[2] + ' ' + "
                    "IntToStr(Posts.IndexOfObject(Item)));\n"
                    "  Item := TStringList.Create; Item.AddStrings(Posts); Item.AddStrings(Item);\n"
                    "  Output(' ' + IntToStr(Item.Count) + ' ' + BoolToStr(Item.Objects[5] = "
                    "Posts.Objects[2], True));\nend.",
                    "20.50 http://x/3 2 6 True"},
        TScriptCase{"DatesAndTimes",
                    "var d: TDateTime; y, m, dd: Word;\nbegin\n  d := EncodeDate(2024, 2, 3) + "
                    "EncodeTime(13, 5, 9, 0);\n"
                    "  DecodeDate(d, y, m, dd);\n"
                    "  Output(FormatDateTime('yyyy-mm-dd hh:nn:ss', d) + '|' + DateToStr(d) + '|' + "
                    "TimeToStr(d) + '|' +\n"
                    "    FormatDateTime('ddd d mmm yy h:mm am/pm', d) + '|' + IntToStr(y * 10000 + m * 100 + "
                    "dd) + IntToStr(DayOfWeek(d)));\nend.",
                    "2024-02-03 13:05:09|2/3/2024|1:05:09 PM|Sat 3 Feb 24 1:05 pm|202402037"}));

namespace {

// One row of the compile-error table: the script must fail to compile, and the messages it reports
// must match Messages in text, count and order.
struct TCompileErrorCase {
    const char* Name;
    const char* Source;
    std::vector<const char*> Messages; // TScriptMessage::ToString of each, in order
};
// Prints only the row name in failure output, as for the language rows.
void PrintTo(const TCompileErrorCase& aCase, std::ostream* aOut) {
    *aOut << aCase.Name;
}

// Fixture with no state, fed by the literal rows below and by the two rows UndeclaredNames builds.
class ScriptCompileError : public ::testing::TestWithParam<TCompileErrorCase> {};

// A main block assigning aCount undeclared names, one a line, and the first aListed of the messages
// they give. The texts live as long as the table.
TCompileErrorCase UndeclaredNames(const char* aName, int aCount, int aListed) {
    // Holds every text a built row points into. It is static so the texts outlive the parameter
    // table, and it is a deque because push_back never moves the elements already stored, so
    // constData pointers handed out earlier stay valid.
    static std::deque<QByteArray> texts;
    QByteArray source = "begin\n";
    for (int i = 0; i < aCount; ++i) {
        source += "  x" + QByteArray::number(i) + " := 1;\n";
    }
    // Closing the block with "end." makes a complete program, so the only errors left are the
    // undeclared names.
    texts.push_back(source + "end.");
    // The row's Source points into the deque entry just added; Messages is filled in the loop
    // below.
    TCompileErrorCase result{aName, texts.back().constData(), {}};
    for (int i = 0; i < aListed; ++i) {
        // Matches the TScriptMessage::ToString form of the literal rows, e.g. "[Error] (2:3):
        // Undeclared identifier: 'x0'" for i = 0.
        texts.push_back("[Error] (" + QByteArray::number(i + 2) + ":3): Undeclared identifier: 'x" +
                        QByteArray::number(i) + "'");
        result.Messages.push_back(texts.back().constData());
    }
    return result;
}

} // namespace

// Every row must fail to compile. A clean compile fails at once; on EScriptCompileError each
// message's ToString is collected, and the whole list, in order, is compared with the row's.
TEST_P(ScriptCompileError, ReportsEveryMessageWithItsPosition) {
    const TCompileErrorCase& c = GetParam();
    try {
        // The rows' calls to Output resolve against the environment OutputEnvironment gives; the
        // Arity row's messages show that Output there takes exactly one argument.
        ScriptCompile(QString::fromUtf8(c.Source), OutputEnvironment());
        // FAIL() returns here without throwing, so the catch below handles only the compiler's
        // exception.
        FAIL() << "compiled";
    } catch (const EScriptCompileError& e) {
        QStringList messages;
        for (const TScriptMessage& message : e.Messages()) {
            messages.append(message.ToString());
        }
        QStringList expected;
        for (const char* message : c.Messages) {
            expected.append(QString::fromUtf8(message));
        }
        // Comparing whole QStringLists gives one failure that shows both lists, so a missing,
        // extra or reordered message is visible at once.
        EXPECT_EQ(messages, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compile, ScriptCompileError,
    ::testing::Values(
        TCompileErrorCase{"MissingSemicolon",
                          "begin\n  Output('a')\n  Output('b');\nend.",
                          {"[Error] (3:3): ';' expected but identifier 'Output' found"}},
        TCompileErrorCase{"MissingFinalDot",
                          "begin\n  Output('a');\nend",
                          {"[Error] (3:4): '.' expected but end of file found"}},
        TCompileErrorCase{
            "UnterminatedString", "begin\n  Output('abc);\nend.", {"[Error] (2:10): Unterminated string"}},
        TCompileErrorCase{"UnknownNamesAndWrongTypesAreAllReported",
                          "var s: string;\nbegin\n  s := 5;\n  Foo(1);\n  s := y + 1;\nend.",
                          {"[Error] (3:8): Incompatible types: 'string' and 'Integer'",
                           "[Error] (4:3): Undeclared identifier: 'Foo'",
                           "[Error] (5:8): Undeclared identifier: 'y'"}},
        TCompileErrorCase{"Arity",
                          "begin\n  Output('a', 'b');\n  Output;\n  Output(Copy('abc'));\nend.",
                          {"[Error] (2:15): Too many actual parameters",
                           "[Error] (3:3): Not enough actual parameters",
                           "[Error] (4:10): Not enough actual parameters"}},
        TCompileErrorCase{"ConditionMustBeBoolean",
                          "begin\n  if 1 then Output('x');\nend.",
                          {"[Error] (2:6): Type of expression must be BOOLEAN"}},
        TCompileErrorCase{
            "BreakOutsideLoop", "begin Break; end.", {"[Error] (1:7): BREAK or CONTINUE outside of loop"}},
        TCompileErrorCase{
            "AssignmentsToConstantsAndConstParameters",
            "const C = 1;\nprocedure P(const x: Integer); begin x := 2; end;\nbegin C := 2; end.",
            {"[Error] (2:38): Left side cannot be assigned to",
             "[Error] (3:7): Left side cannot be assigned to"}},
        TCompileErrorCase{"VarArgumentsNeedVariablesOfTheSameType",
                          "procedure P(var x: Integer); begin end;\nvar b: Byte;\nbegin P(5); P(b); end.",
                          {"[Error] (3:9): Variable required",
                           "[Error] (3:15): Types of actual and formal var parameters must be identical"}},
        TCompileErrorCase{"UnknownMemberAndDuplicateName",
                          "var L: TStringList; a: Integer; a: string;\nbegin L.Foo; L.Count := 1; end.",
                          {"[Error] (1:33): Duplicate identifier 'a'",
                           "[Error] (2:9): Undeclared identifier: 'Foo'",
                           "[Error] (2:14): Left side cannot be assigned to"}},
        TCompileErrorCase{"ChainedComparisonsAreCheckedForTypes",
                          "var a, b, c: Integer;\nbegin if a < b < c then ; end.",
                          {"[Error] (2:16): Incompatible types: 'Boolean' and 'Integer'"}},
        TCompileErrorCase{"ProcedureHasNoValue",
                          "var s: string;\nbegin s := Output('x'); end.",
                          {"[Error] (2:12): A procedure call has no value"}},
        TCompileErrorCase{"ForLoopVariableIsReadOnly",
                          "var i: Integer;\nbegin for i := 1 to 2 do i := 5; end.",
                          {"[Error] (2:26): For loop control variable cannot be assigned to"}},
        // A set with no element type ("[]", or elements that failed) in a type error's text.
        TCompileErrorCase{"EmptySetAgainstAChar",
                          "begin if 'a' = [] then ; end.",
                          {"[Error] (1:14): Incompatible types: 'Char' and 'set'"}},
        TCompileErrorCase{"SetOfAnUndeclaredName",
                          "var s: string; begin s := [x] + ' '; end.",
                          {"[Error] (1:28): Undeclared identifier: 'x'"}},
        TCompileErrorCase{"RoutineOfAnUndeclaredName",
                          "begin if Odd(i) then ; end.",
                          {"[Error] (1:14): Undeclared identifier: 'i'"}},
        TCompileErrorCase{
            "ConstantDivisionByZero", "const X = 1 div 0;\nbegin end.", {"[Error] (1:13): Division by zero"}},
        // The compiler lists at most 30 messages and stops there.
        UndeclaredNames("ThirtyErrorsAreAllListed", 30, 30),
        UndeclaredNames("TheThirtyFirstErrorIsNotListed", 31, 30)));

namespace {

// One row of the run-error table: the script compiles but fails while running. The row gives the
// error class name and text, the position of the failure and the index of the routine that was
// running.
struct TRunErrorCase {
    const char* Name;
    const char* Source;
    const char* ClassName;
    const char* Message;
    // Line and Column count from 1, as in the compile messages.
    int Line;
    int Column;
    // 0 is the main block. Routines are numbered from 1 in declaration order, as
    // RaiseInsideARoutine shows: First is 1, so Check, where the raise is, is 2.
    int Routine;
};
// Prints only the row name in failure output.
void PrintTo(const TRunErrorCase& aCase, std::ostream* aOut) {
    *aOut << aCase.Name;
}

// Fixture with no state, fed by the Run rows below.
class ScriptRunError : public ::testing::TestWithParam<TRunErrorCase> {};

} // namespace

// A row passes only if RunScript throws EScriptError with all five fields as listed. A clean run
// fails; any other exception type leaves the try and gtest reports it as an unexpected exception.
TEST_P(ScriptRunError, NamesTheErrorAndWhereItHappened) {
    const TRunErrorCase& c = GetParam();
    try {
        RunScript(QString::fromUtf8(c.Source));
        // FAIL() returns without throwing, so it is never caught by the handler below.
        FAIL() << "ran without error";
    } catch (const EScriptError& e) {
        EXPECT_EQ(e.ClassName(), QString::fromUtf8(c.ClassName));
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        EXPECT_EQ(e.Pos().Line, c.Line);
        EXPECT_EQ(e.Pos().Column, c.Column);
        // RoutineIndex tells an error in the main block (0) from one inside a declared routine.
        EXPECT_EQ(e.RoutineIndex(), c.Routine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Run, ScriptRunError,
    ::testing::Values(
        TRunErrorCase{"IntegerDivisionByZero", "var a, b: Integer;\nbegin\n  b := 0;\n  a := 10 div b;\nend.",
                      "EDivByZero", "Division by zero", 4, 11, 0},
        TRunErrorCase{"FloatDivisionByZero", "var a: Double; n: Integer;\nbegin\n  a := 1 / n;\nend.",
                      "EZeroDivide", "Floating point division by zero", 3, 10, 0},
        TRunErrorCase{"BadFloatText", "var d: Double;\nbegin\n  d := StrToFloat('1,5');\nend.",
                      "EConvertError", "'1,5' is not a valid floating point value", 3, 8, 0},
        TRunErrorCase{"NullIntoString", "var v: Variant; s: string;\nbegin v := Null;\n  s := v;\nend.",
                      "EVariantTypeCastError", "Could not convert variant of type (Null) into type (String)",
                      3, 3, 0},
        TRunErrorCase{"NilObject", "var L: TStringList;\nbegin\n  L.Add('x');\nend.", "EAccessViolation",
                      "Access to a nil object", 3, 5, 0},
        TRunErrorCase{"FreedObject",
                      "var L: TStringList;\nbegin\n  L := TStringList.Create; L.Free;\n  L.Add('x');\nend.",
                      "EAccessViolation", "Access to an object of class TStringList that was freed", 4, 5, 0},
        TRunErrorCase{"ListIndex",
                      "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  Output(L[3]);\nend.",
                      "EStringListError", "List index out of bounds (3)", 4, 11, 0},
        TRunErrorCase{"ArrayIndex", "var a: array of Integer;\nbegin\n  SetLength(a, 2);\n  a[2] := 1;\nend.",
                      "ERangeError", "Index out of bounds (2)", 4, 4, 0},
        TRunErrorCase{"StringIndex", "var s: string;\nbegin\n  s := 'ab';\n  Output(s[0]);\nend.",
                      "ERangeError", "Index out of bounds (0)", 4, 11, 0},
        TRunErrorCase{"RaiseInsideARoutine",
                      "procedure First; begin end;\nprocedure Check(n: Integer);\nbegin\n  if n > 1 then\n"
                      "    raise Exception.Create('too big');\nend;\nbegin Check(5); end.",
                      "Exception", "too big", 5, 5, 2},
        TRunErrorCase{"RaiseExceptionOfPascalScript",
                      "begin\n  RaiseException(erCustomError, 'stop here');\nend.", "Exception", "stop here",
                      2, 3, 0},
        TRunErrorCase{"InvalidTypecast",
                      "var o: TObject;\nbegin o := TObject.Create;\n  TStrings(o).Add('x');\nend.",
                      "EInvalidCast", "Invalid class typecast: TObject is not a TStrings", 3, 3, 0},
        TRunErrorCase{"HugeArray", "var a: array of Byte;\nbegin\n  SetLength(a, MaxInt);\nend.",
                      "EOutOfMemory", "Out of memory", 3, 3, 0},
        TRunErrorCase{"EndlessRecursion", "procedure Down; begin Down; end;\nbegin Down; end.",
                      "EStackOverflow", "Stack overflow", 1, 23, 1},
        // One call past the limit of 1000 (RecursionAtTheCallLimit gives its result).
        TRunErrorCase{
            "RecursionOnePastTheCallLimit",
            "function F(n: Integer): Integer;\nbegin\n  if n <= 1 then Result := 1 else Result := F(n - "
            "1) + 1;\nend;\nbegin Output(IntToStr(F(1001))); end.",
            "EStackOverflow", "Stack overflow", 3, 35, 1}));

// Registers each routine of kDeclarations on a fresh environment, by its exact declaration text,
// with a stub body. It then runs one script that calls all 21 and checks both the output and that
// every stub was reached.
TEST(ScriptHost, RegistersEveryDeclarationTheScriptHostUses) {
    // The executor's and the program's extensions' declarations, exactly as they are registered.
    const char* const kDeclarations[] = {
        "function RoundTo(const AValue: Extended; const ADigit: TRoundToEXRangeExtended): Extended;",
        "function FormatFloat(const Format: string; Value: Extended): string;",
        "function Split(const aDelimiter: Char; const aStr: string): TStrings;",
        "procedure Output(const aText: string);",
        "procedure SetVar(const aKey: string; const aValue: Variant);",
        "function GetVar(const aKey: string): Variant;",
        "procedure SetLocalVar(const aKey: string; const aValue: Variant);",
        "function GetLocalVar(const aKey: string): Variant;",
        "procedure SetCampaignVar(const aKey: string; const aValue: Variant);",
        "function GetCampaignVar(const aKey: string): Variant;",
        "procedure SetGlobalVar(const aKey: string; const aValue: Variant);",
        "function GetGlobalVar(const aKey: string): Variant;",
        "function LoadStringsFromFile(const aFileName: string): TStrings;",
        "procedure Sleep(seconds: Cardinal);",
        "procedure EmailMe(const aSubject: string; const aBody: string);",
        "procedure GlobalCriticalSectionEnter(const aName: string);",
        "procedure GlobalCriticalSectionLeave(const aName: string);",
        "function DownloadUrl(const aUrl: string): string;",
        "function GetEmailAddress(const aText: string): string;",
        "function GetPhoneNumber(const aText: string): string;",
        "function DeletePost(const aURL: string): Boolean;",
    };
    auto environment = std::make_shared<TScriptEnvironment>();
    // Declares the type that the RoundTo declaration names, as an alias of ShortInt, before any
    // routine is added.
    environment->AddTypes(QStringLiteral("TRoundToEXRangeExtended = ShortInt;"));
    // Records the name of each stub call in order, duplicates included; the stubs capture it by
    // reference, and the run that calls them ends within this test.
    QStringList called;
    for (const char* declaration : kDeclarations) {
        // Each stub captures the declaration pointer, which points into kDeclarations' literals
        // and stays valid for every call.
        environment->AddRoutine(
            QString::fromUtf8(declaration),
            [&called, declaration](TScriptRun& aRun, const TScriptArgs& aArgs) {
                // Takes the word after "function" or "procedure" and cuts it before the
                // parenthesis: "procedure Sleep(seconds: Cardinal);" gives "Sleep(seconds:" and
                // then "Sleep".
                called.append(QString::fromUtf8(declaration)
                                  .section(QLatin1Char(' '), 1, 1)
                                  .section(QLatin1Char('('), 0, 0));
                const QString name = called.back();
                // Only the Output stub writes to the run's output, so the expected text comes from
                // it alone.
                if (name == QStringLiteral("Output")) {
                    aRun.AppendOutput(aArgs.String(0));
                }
                // Both return a new empty list as an object, which the script frees through
                // L.Free.
                if (name == QStringLiteral("Split") || name == QStringLiteral("LoadStringsFromFile")) {
                    return TVariant::FromObject(std::make_shared<TScriptStringList>());
                }
                // Returns the first argument unchanged, enough for a call whose result the script
                // drops.
                if (name == QStringLiteral("RoundTo")) {
                    return TVariant(aArgs.Double(0));
                }
                // Returning false makes the script's final "if not DeletePost" branch run and
                // print Posts.Count.
                if (name == QStringLiteral("DeletePost")) {
                    return TVariant(false);
                }
                // GetVar, GetLocalVar, GetCampaignVar and GetGlobalVar give Null; GetEmailAddress
                // and GetPhoneNumber give "text", which appears twice in the expected output.
                if (name.startsWith(QStringLiteral("Get"))) {
                    return name.endsWith(QStringLiteral("Var")) ? TVariant::MakeNull()
                                                                : TVariant(QStringLiteral("text"));
                }
                // The two string functions left give an empty string; the remaining names, all
                // procedures, get a default TVariant.
                return name == QStringLiteral("FormatFloat") || name == QStringLiteral("DownloadUrl")
                           ? TVariant(QString())
                           : TVariant();
            });
    }
    // Posts is declared to the compiler as a global of type TStrings; its value is supplied per
    // run with SetGlobal below.
    environment->AddVariable(QStringLiteral("Posts"), QStringLiteral("TStrings"));
    const QString script =
        QStringLiteral("var L: TStrings; v: Variant;\nbegin\n  RoundTo(1.5, -1); FormatFloat('0', 1); L := "
                       "Split(',', 'a,b'); L.Free;\n"
                       "  Output('o'); SetVar('Cancel', True); v := GetVar('cancel'); SetLocalVar('k', 1); v "
                       ":= GetLocalVar('k');\n"
                       "  SetCampaignVar('k', 'x'); v := GetCampaignVar('k'); SetGlobalVar('k', 2.5); v := "
                       "GetGlobalVar('k');\n"
                       "  L := LoadStringsFromFile('f'); L.Free; Sleep(0); EmailMe('s', 'b'); "
                       "GlobalCriticalSectionEnter('n');\n"
                       "  GlobalCriticalSectionLeave('n'); Output(DownloadUrl('u') + GetEmailAddress('t') + "
                       "GetPhoneNumber('t'));\n"
                       "  if not DeletePost('u') then Output(IntToStr(Posts.Count));\nend.");
    // Compiles against this environment; a compile error would throw here and end the test.
    TScriptRun run(ScriptCompile(script, environment));
    // Gives Posts an empty string list before Execute, so Posts.Count reads 0 at the end of the
    // script.
    run.SetGlobal(QStringLiteral("Posts"), TVariant::FromObject(std::make_shared<TScriptStringList>()));
    run.Execute();
    // "o" from Output('o'), then '' + 'text' + 'text' from the second Output, then "0" from the
    // third, since Posts is empty.
    EXPECT_EQ(run.Output(), QStringLiteral("otexttext0"));
    // 21 routines, with Output called three times, make 23 entries.
    EXPECT_EQ(called.size(), 23); // Output three times
    called.removeDuplicates();
    // With duplicates removed one entry per routine remains, so each of the 21 stubs ran at least
    // once.
    EXPECT_EQ(called.size(), 21);
}

// Nesting deeper than the parser's limit of 256 levels is a compile error at its place, never a
// crash, however deep. Each parenthesis takes two levels, each nested block one; the rows at the
// limit are the deepest that compile.
TEST(ScriptLimits, DeepNestingIsACompileErrorNotACrash) {
    const auto parentheses = [](int aLevels) {
        return QStringLiteral("var x: Integer;\nbegin\n  x := ") + QString(aLevels, QLatin1Char('(')) +
               QStringLiteral("7") + QString(aLevels, QLatin1Char(')')) +
               QStringLiteral(";\n  Output(IntToStr(x));\nend.");
    };
    const auto blocks = [](int aLevels) {
        return QStringLiteral("begin\n  ") + QStringLiteral("begin ").repeated(aLevels) +
               QStringLiteral("Output('7');") + QStringLiteral(" end").repeated(aLevels) +
               QStringLiteral("\nend.");
    };
    // Each kind has the deepest row that compiles and one more, plus one realistic and one extreme
    // depth. 127 pairs of parentheses are 254 levels of their own and already fail, so the
    // surrounding block and statement take some of the 256 levels too.
    const struct {
        const char* Name;
        QString Source;
        // Otherwise the line that the one nesting message must name.
        int ErrorLine; // 0: compiles and outputs 7
    } cases[] = {
        {"ParenthesesRealScriptsUse", parentheses(50), 0},
        {"ParenthesesAtTheLimit", parentheses(126), 0},
        {"ParenthesesOnePastTheLimit", parentheses(127), 3},
        {"AHundredThousandParentheses", parentheses(100000), 3},
        {"BlocksAtTheLimit", blocks(253), 0},
        {"BlocksOnePastTheLimit", blocks(254), 2},
    };
    // SCOPED_TRACE adds the row name to every failure raised inside this iteration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            // A compile that succeeds must print 7 and belong to a row with ErrorLine 0; a row
            // expected to fail reaches the catch instead.
            EXPECT_EQ(RunScript(c.Source), QStringLiteral("7"));
            EXPECT_EQ(c.ErrorLine, 0);
        } catch (const EScriptCompileError& e) {
            // ASSERT_EQ returns from the whole test, so the rows after one with more than one
            // message are skipped.
            ASSERT_EQ(e.Messages().size(), 1u);
            EXPECT_EQ(e.Messages()[0].Text,
                      QStringLiteral("Expressions or statements are nested too deeply"));
            // A row expected to compile that throws still fails here, because the message's line
            // is never 0.
            EXPECT_EQ(e.Messages()[0].Pos.Line, c.ErrorLine);
        }
    }
}

// A long chain of one operator, or of member, index and call suffixes, makes a tree one level
// deeper per link that every later pass recurses over: past a limit far above real scripts it is
// a compile error with its place, never a crash, however long the chain.
TEST(ScriptLimits, LongChainsAreACompileErrorNotACrash) {
    // Start is the first operand and Link is repeated Links times after it. The member, index and
    // call rows start from y, which the script never declares, yet the chain limit must still be
    // the only message.
    struct TCase {
        const char* Name;
        QString Link;
        int Links;
        bool Compiles;
        QString Start = QStringLiteral("1");
    };
    const std::vector<TCase> cases = {
        {"AdditionsAtTheLimit", QStringLiteral("+1"), 1024, true},
        {"AdditionsPastTheLimit", QStringLiteral("+1"), 1025, false},
        {"AHundredThousandAdditions", QStringLiteral("+1"), 100000, false},
        {"Multiplications", QStringLiteral("*1"), 100000, false},
        {"Comparisons", QStringLiteral("=1"), 100000, false},
        {"WordOperators", QStringLiteral(" or 1"), 100000, false},
        {"Members", QStringLiteral(".Count"), 100000, false, QStringLiteral("y")},
        {"Indexes", QStringLiteral("[0]"), 100000, false, QStringLiteral("y")},
        {"Calls", QStringLiteral("()"), 100000, false, QStringLiteral("y")},
    };
    for (const TCase& c : cases) {
        // With Start "1" and Link "+1" the source computes 1 + Links, which the comparison below
        // expects; the other rows must not compile, so their value is never compared.
        const QString source = QStringLiteral("var x: Integer;\nbegin\n  x := ") + c.Start +
                               c.Link.repeated(c.Links) + QStringLiteral(";\n  Output(IntToStr(x));\nend.");
        try {
            // For AdditionsAtTheLimit, 1024 links give 1025.
            EXPECT_EQ(RunScript(source), QString::number(c.Links + 1)) << c.Name;
            EXPECT_TRUE(c.Compiles) << c.Name;
        } catch (const EScriptCompileError& e) {
            EXPECT_FALSE(c.Compiles) << c.Name;
            ASSERT_EQ(e.Messages().size(), 1u) << c.Name;
            EXPECT_EQ(e.Messages()[0].Text, QStringLiteral("Expression is too long")) << c.Name;
            EXPECT_EQ(e.Messages()[0].Pos.Line, 3) << c.Name;
        }
    }
    // Chains inside chains count together: "(1+...+1)+...".
    const QString inner = QStringLiteral("(1") + QStringLiteral("+1").repeated(600) + QStringLiteral(")");
    // Two such chains joined by one "+" give 601 + 601 = 1202 and compile, with 1201 links in all.
    EXPECT_EQ(RunScript(QStringLiteral("var x: Integer; begin x := ") + inner + QStringLiteral("+") + inner +
                        QStringLiteral("; Output(IntToStr(x)); end.")),
              QStringLiteral("1202"));
    // The same 1201 links, arranged as an outer chain of 601 links followed by the inner chain,
    // pass the limit. The count depends on where a chain sits, not only on the total number of
    // links.
    EXPECT_THROW(RunScript(QStringLiteral("var x: Integer; begin x := 1") +
                           QStringLiteral("+1").repeated(600) + QStringLiteral("+") + inner +
                           QStringLiteral("; end.")),
                 EScriptCompileError);
}

// Parsed from the left as (a = b) = True, a Boolean compared with True, so the script prints y.
// The ChainedComparisonsAreCheckedForTypes compile row shows the same grouping failing when the
// operands are Integers.
TEST(ScriptLimits, ComparisonsChainFromTheLeft) {
    EXPECT_EQ(RunScript(QStringLiteral(
                  "var a, b: Integer; begin a := 1; b := 1; if a = b = True then Output('y'); end.")),
              QStringLiteral("y"));
}

namespace {

// A recursive function whose result nests aNesting parentheses, called aCalls deep (F(aCalls) calls
// down to F(1)); it gives 1 + (aCalls - 1) * aNesting.
QString NestedRecursion(int aNesting, int aCalls) {
    // F(1) is 1, and each deeper call wraps F(n - 1) in aNesting "(1 + ", adding aNesting per
    // call: nesting 10 and 500 calls give 1 + 499 * 10 = 4991. The call count is placed in the
    // main block through arg.
    return QStringLiteral(
               "function F(n: Integer): Integer;\nbegin\n  if n <= 1 then\n    Result := 1\n  else\n"
               "    Result := ") +
           QStringLiteral("(1 + ").repeated(aNesting) + QStringLiteral("F(n - 1)") +
           QString(aNesting, QLatin1Char(')')) +
           QStringLiteral(";\nend;\nbegin\n  Output(IntToStr(F(%1)));\nend.").arg(aCalls);
}

// What a compile and run of aSource gives: its output, or the error it ends with.
QString Outcome(const QString& aSource) {
    // Turns every way a run can end into one comparable string: the output, a run error as "Class:
    // text", a compile error prefixed "compile: ", or any other Exception prefixed "other: ". No
    // exception leaves a std::thread's function, which would end the program.
    try {
        return RunScript(aSource);
    } catch (const EScriptError& e) {
        return e.ClassName() + QStringLiteral(": ") + e.Message();
    } catch (const EScriptCompileError& e) {
        return QStringLiteral("compile: ") + e.Message();
    } catch (const Exception& e) {
        return QStringLiteral("other: ") + e.Message();
    }
}

// The text Outcome gives for the script's own stack overflow error.
const QString kStackOverflow = QStringLiteral("EStackOverflow: Stack overflow");

} // namespace

// Deep recursion through deeply nested expressions takes far more stack per call than the call
// count says: every depth either gives its result or fails with the script's own "Stack overflow"
// error, never ends the program: on the main thread and on a worker thread with the default stack,
// where the shallow rows must give their result, and on threads with a small stack, where even the
// compile may run out (a compile error).
TEST(ScriptLimits, DeepRecursionIsAStackOverflowNotACrash) {
    // One recursion size: the parentheses per call and the call count.
    struct TCase {
        int Nesting;
        int Calls;
    };
    std::vector<TCase> cases;
    // Five nestings times three call counts make 15 rows, run in the same order on every thread.
    for (const int nesting : {1, 10, 20, 60, 120}) {
        for (const int calls : {1, 500, 1000}) {
            cases.push_back({nesting, calls});
        }
    }
    // Captures cases by reference. Every thread calls it, but one at a time, since each thread is
    // joined or waited for before the next starts.
    const auto runAll = [&cases] {
        QStringList outcomes;
        for (const TCase& c : cases) {
            outcomes << Outcome(NestedRecursion(c.Nesting, c.Calls));
        }
        return outcomes;
    };
    QStringList onWorker;
    // A std::thread with the platform's default stack size; joined at once, so nothing runs beside
    // it.
    std::thread worker([&] { onWorker = runAll(); });
    worker.join();
    // Threads with a small stack: one where the budget still holds shallow runs, one where even the
    // compile runs out.
    const auto onThreadWithStack = [&runAll](uint aBytes) {
        QStringList outcomes;
        // The unique_ptr deletes the thread object only after wait below has returned.
        const std::unique_ptr<QThread> thread(QThread::create([&] { outcomes = runAll(); }));
        thread->setStackSize(aBytes);
        thread->start();
        thread->wait();
        return outcomes;
    };
    const QStringList onSmallStack = onThreadWithStack(512 * 1024);
    const QStringList onTinyStack = onThreadWithStack(128 * 1024);
    // The main thread runs last, after every worker has finished.
    const QStringList onMain = runAll();

    // A small-stack thread may run out while compiling. That surfaces as a compile message "Stack
    // overflow" at any position, which this pattern accepts.
    const QRegularExpression compileOverflow(
        QStringLiteral(R"(^compile: \[Error\] \(\d+:\d+\): Stack overflow$)"));
    // Each tuple copies its list of outcomes; smallStack marks the two threads whose stack size
    // was set.
    for (const auto& [where, outcomes, smallStack] :
         {std::tuple{"main thread", onMain, false}, std::tuple{"worker", onWorker, false},
          std::tuple{"worker with a 512 KiB stack", onSmallStack, true},
          std::tuple{"worker with a 128 KiB stack", onTinyStack, true}}) {
        // A missing outcome would pair rows with the wrong results, so a size mismatch stops the
        // test.
        ASSERT_EQ(outcomes.size(), qsizetype(cases.size())) << where;
        for (size_t i = 0; i < cases.size(); ++i) {
            const TCase& c = cases[i];
            const QString& outcome = outcomes[qsizetype(i)];
            SCOPED_TRACE(QStringLiteral("%1, nesting %2, %3 calls")
                             .arg(where)
                             .arg(c.Nesting)
                             .arg(c.Calls)
                             .toStdString());
            // The value F gives when it finishes, by the formula of NestedRecursion.
            const QString result = QString::number(1 + (c.Calls - 1) * c.Nesting);
            // On default stacks, a single call, or a nesting of 1 even at 1000 calls as in
            // RecursionAtTheCallLimit, must give its value. Every other row may give the value or
            // the stack overflow, and small stacks also allow the compile overflow.
            if (!smallStack && (c.Calls == 1 || c.Nesting == 1)) {
                EXPECT_EQ(outcome, result);
            } else {
                EXPECT_TRUE(outcome == result || outcome == kStackOverflow ||
                            (smallStack && compileOverflow.match(outcome).hasMatch()))
                    << outcome;
            }
        }
    }
}

// A fault of the compiler itself (here a host constant registered with a value of another kind than
// its type, folded while compiling) reaches the user as a compile message at the place the compile
// had reached, never as a foreign exception, and goes to the log.
TEST(ScriptLimits, AFaultOfTheCompilerIsACompileMessageAtItsPlace) {
    auto environment = OutputEnvironment();
    environment->AddConstant(QStringLiteral("Broken"), TVariant(qint64(5)), QStringLiteral("string"));
    try {
        ScriptCompile(QStringLiteral("begin\n  Output(Broken + 'x');\nend."), environment);
        FAIL() << "compiled";
    } catch (const EScriptCompileError& e) {
        ASSERT_EQ(e.Messages().size(), 1u);
        const TScriptMessage& message = e.Messages().front();
        EXPECT_EQ(message.Pos.Line, 2);
        EXPECT_TRUE(message.Text.startsWith(QStringLiteral("Internal error of the script compiler: ")))
            << message.Text;
    }
    // The log's event list is read under the logger's own critical section, held until the end of
    // the test.
    const TVLock lock(Logger().CriticalSection());
    const auto& events = Logger().LogEvents();
    ASSERT_FALSE(events.empty());
    // The fault's log entry must be the newest, so nothing may log between the compile and this
    // check; its text names the line and a column.
    EXPECT_TRUE(events.back()->LogMessage().startsWith(
        QStringLiteral("Internal fault of the script compiler at line 2, column ")))
        << events.back()->LogMessage();
}

// One operator or library routine can build a string far longer than any script needs, taking
// memory faster than the stop check of the run gets a turn (a doubling loop reaches gigabytes in
// thirty turns, one StringOfChar asks for four at once). Past the limit of a string such a script
// fails with "Out of memory"; a string of exactly the limit is still built. A case whose text grows
// a part at a time runs under a small memory budget, which it reaches after a few megabytes. Each
// case runs in a child process with a time limit and its memory capped, so a regression fails its
// case only.
TEST(ScriptLimits, HugeStringsAreOutOfMemoryNotAllMemory) {
    // The text a run gives when it ends with the script's out-of-memory error.
    const QString outOfMemory = QStringLiteral("EOutOfMemory: Out of memory");
    // 16 << 20, that is 16 MiB, for the rows whose text grows a part at a time.
    constexpr qint64 kSmallBudget = qint64{16} << 20;
    // The string limit is 134217728 characters: StringOfChar of exactly that succeeds, and one
    // more fails. Other rows pass it by arithmetic: four copies of 50000000 make 200000000;
    // QuotedStr doubles 100000000 quotes; 1000000 replacements by 1000 characters give 10^9; 100
    // outputs of 100000000 give 10^10; two list lines of 100000000 join past it. The 1200000
    // letters are 200000 runs of six, so that row must give 200000 long dates.
    const struct {
        const char* name;
        const char*
            body; // the main block of a script with var s, t: string; v: Variant; i: Integer; L: TStringList
        QString outcome;
        // Rows that give no budget run under kScriptMemoryBudget.
        qint64 budget = kScriptMemoryBudget;
    } kCases[] = {
        {"StringOfChar at the limit", "s := StringOfChar('a', 134217728); Output(IntToStr(Length(s)));",
         QStringLiteral("134217728")},
        {"StringOfChar past the limit", "s := StringOfChar('a', 134217729);", outOfMemory},
        {"StringOfChar of MaxInt", "s := StringOfChar('a', MaxInt);", outOfMemory},
        {"DupeString", "s := DupeString('ab', MaxInt);", outOfMemory},
        {"SetLength past the limit", "SetLength(s, 134217729);", outOfMemory},
        {"joining in a loop", "s := 'ab'; for i := 1 to 40 do s := s + s;", outOfMemory, kSmallBudget},
        {"joining variants in a loop", "v := 'ab'; for i := 1 to 40 do v := v + v;", outOfMemory,
         kSmallBudget},
        {"Insert in a loop", "s := 'ab'; for i := 1 to 40 do Insert(s, s, 1);", outOfMemory, kSmallBudget},
        {"Output in a loop", "s := StringOfChar('a', 100000000); for i := 1 to 100 do Output(s);",
         outOfMemory},
        {"Format width", "s := Format('%*d', [MaxInt, 1]);", outOfMemory},
        {"Format precision", "s := Format('%.*d', [MaxInt, 1]);", outOfMemory},
        {"Format repeating an argument",
         "s := StringOfChar('a', 50000000); s := Format('%0:s%0:s%0:s%0:s', [s]);", outOfMemory},
        {"IntToHex digits", "s := IntToHex(1, MaxInt);", outOfMemory},
        {"StringReplace",
         "s := StringReplace(StringOfChar('a', 1000000), 'a', StringOfChar('b', 1000), [rfReplaceAll]);",
         outOfMemory},
        {"QuotedStr", "s := QuotedStr(StringOfChar('''', 100000000));", outOfMemory},
        {"FormatDateTime over a long run of one letter",
         "t := FormatDateTime('dddddd', EncodeDate(2024, 2, 3)); "
         "s := FormatDateTime(StringOfChar('d', 1200000), EncodeDate(2024, 2, 3)); "
         "if Length(s) = 200000 * Length(t) then Output('six at a time');",
         QStringLiteral("six at a time")},
        {"FormatDateTime", "s := FormatDateTime(StringOfChar('c', 10000000), Now);", outOfMemory,
         kSmallBudget},
        {"a list's Text", "L.Add(StringOfChar('a', 100000000)); L.Add(L[0]); s := L.Text;", outOfMemory},
        {"a list's CommaText", "L.Add(StringOfChar('a', 100000000)); L.Add(L[0]); s := L.CommaText;",
         outOfMemory},
    };
    // Each row puts its body into a full script with L already created, and runs it in its own
    // child process.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const QString script =
            QStringLiteral("var s, t: string; v: Variant; i: Integer; L: TStringList;\nbegin\n"
                           "  L := TStringList.Create;\n  %1\nend.")
                .arg(QString::fromUtf8(c.body));
        const qint64 budget = c.budget;
        // RunIsolated runs the lambda in a child process, here with 300 seconds and a cap of 4 <<
        // 30, that is 4 GiB. It reports whether the child returned, hung or died.
        const TIsolatedOutcome outcome = RunIsolated(
            [&script, budget] {
                try {
                    TScriptRun run(ScriptCompile(script, OutputEnvironment()));
                    // The row's budget applies to this run only.
                    run.SetMemoryBudget(budget);
                    // A safety net: every case ends long before, also in a checker build.
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
                    // The run polls this check, which turns true once 120 seconds have passed,
                    // well inside the child's 300-second limit.
                    run.SetStopCheck([deadline] { return std::chrono::steady_clock::now() > deadline; });
                    run.Execute();
                    // The output becomes the outcome when the script ends without error, as the
                    // rows at the limit require.
                    return run.Output();
                } catch (const EScriptError& e) {
                    return e.ClassName() + QStringLiteral(": ") + e.Message();
                } catch (const Exception& e) {
                    return QStringLiteral("other: ") + e.Message();
                }
            },
            std::chrono::seconds(300), rlim_t{4} << 30);
        // Hung means the child passed its time limit; otherwise it ended without returning. Either
        // way only this row fails, and the loop goes on.
        if (!outcome.Returned) {
            ADD_FAILURE() << (outcome.Hung ? "never returned" : "died");
            continue;
        }
        // Compares the text the child returned with the row's expected outcome.
        EXPECT_EQ(outcome.Result, c.outcome);
    }
}

// A static array or record type whose one value would be made of more than 1 Mi parts is refused
// by the compiler: each variable of it builds all of them at once, where no stop check reaches; and
// SetLength refuses a dynamic array of more than 16 Mi parts, its elements' parts counted.
TEST(ScriptLimits, HugeValueTypesAreACompileError) {
    // Worked sizes against the limit of 1 Mi, that is 1048576 parts: 10^6 by 10^6 bytes is 10^12;
    // the record holds two arrays of 1024 * 768 = 786432 parts, 1572864 in all; and 1025 * 1024 =
    // 1049600 passes the limit by 1024.
    const struct {
        const char* source;
        const char* message;
    } kCases[] = {
        {"var a: array[0..999999, 0..999999] of Byte; begin end.", "[Error] (1:14): Data type too large"},
        {"type R = record a, b: array[0..1023, 0..767] of Byte; end; begin end.",
         "[Error] (1:10): Data type too large"},
        {"var a: array[0..1024, 0..1023] of Byte; begin end.", "[Error] (1:14): Data type too large"},
    };
    // Each source must fail to compile, and its first message must be the size error at the type's
    // place.
    for (const auto& c : kCases) {
        try {
            ScriptCompile(QString::fromUtf8(c.source), OutputEnvironment());
            ADD_FAILURE() << "compiled: " << c.source;
        } catch (const EScriptCompileError& e) {
            // Only the first message is compared, so any later messages do not matter here.
            ASSERT_FALSE(e.Messages().empty());
            EXPECT_EQ(e.Messages().front().ToString(), QString::fromUtf8(c.message)) << c.source;
        }
    }
    // The largest value allowed, of 1 Mi parts, still compiles and runs.
    EXPECT_EQ(RunScript(QStringLiteral("var a: array[0..1023, 0..1023] of Byte;\n"
                                       "begin a[1023, 1023] := 7; Output(IntToStr(a[1023, 1023])); end.")),
              QStringLiteral("7"));
    // Arrays of such values: one may be made; 17 would be more than 16 Mi parts (16 are the limit
    // itself, which takes too long to make here).
    const QString arrays =
        QStringLiteral("type TBig = array[0..1023, 0..1023] of Byte; var a: array of TBig;\n"
                       "begin SetLength(a, %1); Output(IntToStr(Length(a))); end.");
    // One TBig holds 1 Mi parts, far under the 16 Mi that SetLength allows.
    EXPECT_EQ(RunScript(arrays.arg(1)), QStringLiteral("1"));
    try {
        // 17 * 1 Mi parts pass 16 Mi, and SetLength refuses at run time with EOutOfMemory, not at
        // compile time.
        RunScript(arrays.arg(17));
        ADD_FAILURE() << "made 17";
    } catch (const EScriptError& e) {
        // Class and text are joined as Outcome does, so one comparison shows both.
        EXPECT_EQ(e.ClassName() + QStringLiteral(": ") + e.Message(),
                  QStringLiteral("EOutOfMemory: Out of memory"));
    }
}
