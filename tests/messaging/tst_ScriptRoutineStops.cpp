// Every routine, method and property the program's scripts can call, called over and over with the
// largest arguments a small budget lets a script build (texts a naive search or comparison takes
// longest over, long lines, many lines, files that never end, a page that never ends, a mail relay
// that never answers), on the program's own executor, each in a child process: a cancel a second
// after the arguments are built must end the run as stopped within a second (both scaled for a
// sanitizer's cost), the run must meet its stop check often all the while (its longest stretch of
// processor time without one is bounded, so a long loop that never asks shows whether or not the
// cancel falls into it), and the process must stay within the run's budget. A routine has a row for
// each shape of its arguments that makes one of its long loops the long part of the call. The table
// has a row for every name the program registers, so a routine added later without one fails here.
#include "HttpTestPeers.h"
#include "ScriptStopSupport.h"
#include "uScriptExecutor.h"
#include "uSettings.h"
#include "uUser.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace scriptstop;

namespace {

// The budget of every case.
constexpr qint64 kBudget = 64 * kMiB;

// How long the routine is called before the cancel: several times a row's longest stretch without a
// stop check, so that a loop that never meets one shows as a stretch past the bound.
constexpr std::chrono::milliseconds kBeforeTheCancel{1000 * kSanitizerSlowdown};
// The longest stretch of the script thread's processor time a run may go without its stop check: a
// copy of the largest text the budget lets a script build, made at once after a check (such as
// LeftStr's), or a whole list written to a file, takes up to about 200 ms on a loaded machine.
constexpr std::chrono::milliseconds kLongestStretch{400 * kSanitizerSlowdown};

// A row: the routine's name ("Pos", "TStrings.IndexOf" for a method or property of a class), with
// the shape of its arguments after it where the routine has more than one row ("Pos (a short
// pattern)"); what the script builds first and the call it makes again and again. Every script may
// use the variables of kDeclarations. @URL is a page that never ends, @RELAY a mail relay that never
// answers, @DIR a folder of the test's own. A routine that takes no argument that can be large says
// why in Note.
struct TRoutineRow {
    const char* Name;
    const char* Setup;
    const char* Call;
    const char* Note = "";
};

const char* const kDeclarations =
    "var s, t, u, r: string; i, n: Integer; x: Extended; b: Boolean; L, M: TStringList; P: TStrings;\n"
    "  e: Exception; o: TObject; v: Variant; w1, w2, w3, w4: Word; dt: TDateTime;\n";

// Texts a naive search takes the square of their length over: a pattern of one letter and a
// million of another, in a text of the other only.
#define QUADRATIC "s := StringOfChar('a', 4000000); t := 'b' + StringOfChar('a', 2000000);"
#define QUADRATIC_CASE "s := StringOfChar('a', 4000000); t := 'B' + StringOfChar('A', 2000000);"
// A text of sixteen million characters a search of one letter goes through to its end.
#define LONG_TEXT "s := StringOfChar('a', 16000000);"
// A pattern of four million characters that differs from every place of the text at its last.
#define ENDS_APART "s := StringOfChar('a', 8000000); t := StringOfChar('a', 4000000) + 'b';"
#define ENDS_APART_CASE "s := StringOfChar('a', 8000000); t := StringOfChar('A', 4000000) + 'B';"
// Two texts of eight million characters that differ only at their ends.
#define ALMOST_SAME "s := StringOfChar('a', 8000000); t := StringOfChar('a', 7999999) + 'b';"
#define ALMOST_SAME_CASE "s := StringOfChar('a', 8000000); t := StringOfChar('A', 7999999) + 'B';"
// As many lines as the budget lets the other values be built beside them.
#define MANY_LINES "L := TStringList.Create; L.Text := DupeString('line' + #13#10, 200000);"
// A hundred thousand lines of 80 characters that differ only in their last from what is looked for.
#define LONG_LINES                                                                                           \
    "t := StringOfChar('a', 79) + 'b'; L := TStringList.Create;"                                             \
    " L.Text := DupeString(StringOfChar('a', 80) + #13#10, 100000);"
// Lines of Greek letters, whose collation is slowest, in no order: sorting compares long texts.
#define GREEK_LINES                                                                                          \
    "L := TStringList.Create; M := TStringList.Create;"                                                      \
    " for i := 1 to 64 do M.Add(StringOfChar(#945, 30000) + IntToStr((i * 37) mod 64));"
#define NAME_LINES                                                                                           \
    "t := StringOfChar('a', 79999); L := TStringList.Create;"                                                \
    " L.Text := DupeString(StringOfChar('a', 79998) + 'b=1' + #13#10, 100);"

const TRoutineRow kRows[] = {
    // ---- texts ----
    {"Pos", QUADRATIC, "n := Pos(t, s);"},
    {"AnsiPos", QUADRATIC, "n := AnsiPos(t, s);"},
    {"PosEx", QUADRATIC, "n := PosEx(t, s, 2);"},
    {"ContainsText", QUADRATIC_CASE, "b := ContainsText(s, t);"},
    {"StringReplace", QUADRATIC_CASE " u := StringOfChar('a', 1000000);",
     "r := StringReplace(s, t, 'x', [rfReplaceAll, rfIgnoreCase]);"
     " r := StringReplace(u, 'a', 'aaaaaaaa', [rfReplaceAll]);"},
    // The searches' other long loops: for a pattern of one letter a search shifts one place for each
    // comparison; for one that differs from the text at its last letter it compares one letter a place.
    {"Pos (a short pattern)", LONG_TEXT, "n := Pos('b', s);"},
    {"Pos (a long pattern that differs at its end)", ENDS_APART, "n := Pos(t, s);"},
    {"AnsiPos (a short pattern)", LONG_TEXT, "n := AnsiPos('b', s);"},
    {"PosEx (a short pattern)", LONG_TEXT, "n := PosEx('b', s, 2);"},
    {"ContainsText (a short pattern)", LONG_TEXT, "b := ContainsText(s, 'B');"},
    {"ContainsText (a long pattern that differs at its end)", ENDS_APART_CASE, "b := ContainsText(s, t);"},
    {"StringReplace (a short pattern)", LONG_TEXT, "r := StringReplace(s, 'b', 'x', [rfReplaceAll]);"},
    {"StringReplace (a short pattern, ignoring case)", LONG_TEXT,
     "r := StringReplace(s, 'B', 'x', [rfReplaceAll, rfIgnoreCase]);"},
    // Twelve thousand matches of one letter, each replaced by a thousand: the builder writes a
    // thousand characters for every one the search goes through, twelve million a call.
    {"StringReplace (many matches)", "u := StringOfChar('a', 12000); t := StringOfChar('x', 1000);",
     "r := ''; r := StringReplace(u, 'a', t, [rfReplaceAll]);"},
    {"StartsText", ALMOST_SAME_CASE, "b := StartsText(t, s);"},
    {"EndsText", "s := StringOfChar('a', 8000000); t := 'B' + StringOfChar('A', 7999999);",
     "b := EndsText(t, s);"},
    {"CompareStr", ALMOST_SAME, "n := CompareStr(s, t);"},
    {"CompareText", ALMOST_SAME_CASE, "n := CompareText(s, t);"},
    {"SameText", ALMOST_SAME_CASE, "b := SameText(s, t);"},
    {"AnsiSameText", "s := StringOfChar(#945, 8000000); t := StringOfChar(#913, 8000000);",
     "b := AnsiSameText(s, t);"},
    {"AnsiCompareStr", "s := StringOfChar(#945, 2000000); t := StringOfChar(#913, 2000000);",
     "n := AnsiCompareStr(s, t);"},
    {"AnsiCompareText", "s := StringOfChar(#945, 2000000); t := StringOfChar(#913, 2000000);",
     "n := AnsiCompareText(s, t);"},
    {"UpperCase", "s := StringOfChar('a', 8000000);", "r := UpperCase(s);"},
    {"LowerCase", "s := StringOfChar('A', 8000000);", "r := LowerCase(s);"},
    // Letters that grow: "ß" upper-cases to "SS", "İ" lower-cases to two characters.
    {"AnsiUpperCase", "s := StringOfChar(#223, 4000000);", "r := AnsiUpperCase(s);"},
    {"AnsiLowerCase", "s := StringOfChar(#304, 4000000);", "r := AnsiLowerCase(s);"},
    {"UpCase", "", "r := UpCase('a');", "one character"},
    {"Trim", "s := StringOfChar(' ', 4000000) + 'x' + StringOfChar(' ', 4000000);", "r := Trim(s);"},
    {"TrimLeft", "s := StringOfChar(' ', 8000000) + 'x';", "r := TrimLeft(s);"},
    {"TrimRight", "s := 'x' + StringOfChar(' ', 8000000);", "r := TrimRight(s);"},
    {"StringOfChar", "", "r := StringOfChar('a', 16000000);"},
    {"DupeString", "", "r := DupeString('ab', 8000000);"},
    {"ReverseString", "s := StringOfChar('a', 8000000);", "r := ReverseString(s);"},
    {"LeftStr", "s := StringOfChar('a', 8000000);", "r := LeftStr(s, 7999999);"},
    {"RightStr", "s := StringOfChar('a', 8000000);", "r := RightStr(s, 7999999);"},
    {"QuotedStr", "s := StringOfChar('''', 4000000);", "r := QuotedStr(s);"},
    {"IntToStr", "", "r := IntToStr(-9223372036854775807);", "a number"},
    {"IntToHex", "", "r := IntToHex(-1, 16000000);"},
    {"StrToInt", "s := StringOfChar('0', 8000000) + '7';", "n := StrToInt(s);"},
    {"StrToInt64", "s := StringOfChar(' ', 8000000) + '7';", "n := StrToInt64(s);"},
    {"StrToIntDef", "s := StringOfChar('0', 8000000) + 'x';", "n := StrToIntDef(s, 1);"},
    {"StrToInt64Def", "s := StringOfChar(' ', 8000000) + 'x';", "n := StrToInt64Def(s, 1);"},
    {"FloatToStr", "", "r := FloatToStr(-1.5e-300);", "a number"},
    {"StrToFloat", "s := StringOfChar('0', 8000000) + '1.5';", "x := StrToFloat(s);"},
    {"StrToFloatDef", "s := StringOfChar(' ', 8000000) + '1.5x';", "x := StrToFloatDef(s, 1);"},
    {"FormatFloat", "s := StringOfChar('0', 2000000) + '.' + StringOfChar('#', 2000000);",
     "r := FormatFloat(s, 1.5); r := FormatFloat(',0.' + s, -1234.5);"},
    {"Format", "s := StringOfChar('a', 1000000); t := DupeString('%0:s', 8) + StringOfChar('x', 2000000);",
     "r := Format(t, [s]); r := Format('%.*f|%*d', [4000000, 1.5, 4000000, 7]);"},
    {"BoolToStr", "", "r := BoolToStr(True, True);", "a Boolean"},
    {"StrToBool", "s := StringOfChar(' ', 4000000) + 'True' + StringOfChar(' ', 4000000);",
     "b := StrToBool(s);"},
    {"ExtractFileName", "s := '/' + StringOfChar('a', 8000000);", "r := ExtractFileName(s);"},
    {"ExtractFileExt", "s := '.' + StringOfChar('a', 8000000);", "r := ExtractFileExt(s);"},
    // ---- numbers ----
    {"Round", "", "n := Round(1.5e15);", "a number"},
    {"Trunc", "", "n := Trunc(-1.5e15);", "a number"},
    {"Int", "", "x := Int(1.5e300);", "a number"},
    {"Frac", "", "x := Frac(1.5e300);", "a number"},
    {"Ceil", "", "n := Ceil(1.5);", "a number"},
    {"Floor", "", "n := Floor(-1.5);", "a number"},
    {"Sqrt", "", "x := Sqrt(1.5e300);", "a number"},
    {"Exp", "", "x := Exp(700);", "a number"},
    {"Ln", "", "x := Ln(1.5e300);", "a number"},
    {"Log10", "", "x := Log10(1.5e300);", "a number"},
    {"Power", "", "x := Power(1.5, 1700);", "numbers"},
    {"Sin", "", "x := Sin(1.5e300);", "a number"},
    {"Cos", "", "x := Cos(1.5e300);", "a number"},
    {"ArcTan", "", "x := ArcTan(1.5e300);", "a number"},
    {"Pi", "", "x := Pi;", "no argument"},
    {"RoundTo", "", "x := RoundTo(1.23456789e15, -127);", "numbers"},
    // ---- Variants ----
    {"Null", "", "v := Null;", "no argument"},
    {"Unassigned", "", "v := Unassigned;", "no argument"},
    {"VarIsNull", "v := StringOfChar('a', 8000000);", "b := VarIsNull(v);"},
    {"VarIsEmpty", "v := StringOfChar('a', 8000000);", "b := VarIsEmpty(v);"},
    {"VarIsClear", "v := StringOfChar('a', 8000000);", "b := VarIsClear(v);"},
    {"VarIsStr", "v := StringOfChar('a', 8000000);", "b := VarIsStr(v);"},
    {"VarIsNumeric", "v := StringOfChar('a', 8000000);", "b := VarIsNumeric(v);"},
    {"VarType", "v := StringOfChar('a', 8000000);", "n := VarType(v);"},
    {"VarToStr", "v := StringOfChar('a', 8000000);", "r := VarToStr(v);"},
    {"VarToStrDef", "s := StringOfChar('a', 8000000);", "r := VarToStrDef(Null, s);"},
    // ---- exceptions ----
    {"RaiseException", "s := StringOfChar('a', 8000000);",
     "try RaiseException(erCustomError, s); except r := ExceptionParam; end;"},
    {"ExceptionType", "s := StringOfChar('a', 8000000);",
     "try RaiseException(erCustomError, s); except n := Ord(ExceptionType); end;"},
    {"ExceptionParam", "s := StringOfChar('a', 8000000);",
     "try RaiseException(erCustomError, s); except r := ExceptionParam; end;"},
    {"ExceptionToString", "s := StringOfChar('a', 8000000);", "r := ExceptionToString(erCustomError, s);"},
    {"RaiseLastException", "s := StringOfChar('a', 8000000);",
     "try try RaiseException(erCustomError, s); except RaiseLastException; end; except r := ExceptionParam; "
     "end;"},
    {"GetTickCount", "", "n := GetTickCount;", "no argument"},
    // ---- dates ----
    {"Now", "", "dt := Now;", "no argument"},
    {"Date", "", "dt := Date;", "no argument"},
    {"Time", "", "dt := Time;", "no argument"},
    {"EncodeDate", "", "dt := EncodeDate(9999, 12, 31);", "numbers"},
    {"EncodeTime", "", "dt := EncodeTime(23, 59, 59, 999);", "numbers"},
    {"DecodeDate", "", "DecodeDate(2958465.99, w1, w2, w3);", "a number"},
    {"DecodeTime", "", "DecodeTime(2958465.99, w1, w2, w3, w4);", "a number"},
    {"DayOfWeek", "", "n := DayOfWeek(2958465.99);", "a number"},
    {"IncDay", "", "dt := IncDay(2958465.99, 2147483647);", "numbers"},
    {"FormatDateTime", "s := StringOfChar('c', 300000) + DupeString('''''', 1000000);",
     "r := FormatDateTime(s, 45000.5);"},
    {"DateToStr", "", "r := DateToStr(2958465.99);", "a number"},
    {"TimeToStr", "", "r := TimeToStr(2958465.99);", "a number"},
    {"DateTimeToStr", "", "r := DateTimeToStr(2958465.99);", "a number"},
    // ---- TObject, TStrings, TStringList, Exception ----
    {"TObject.Create", "", "o := TObject.Create; o.Free;", "no argument"},
    {"TObject.Free", "s := DupeString('line' + #13#10, 200000);",
     "L := TStringList.Create; L.Text := s; L.Free;"},
    {"TObject.ClassName", MANY_LINES, "r := L.ClassName;", "no argument"},
    {"TStrings.Count", MANY_LINES, "n := L.Count;", "no argument"},
    {"TStrings.Strings", MANY_LINES " s := StringOfChar('a', 8000000);", "r := L[L.Count - 1]; L[0] := s;"},
    {"TStrings.Objects", MANY_LINES " o := TObject.Create;",
     "L.Objects[L.Count - 1] := o; o := L.Objects[L.Count - 1];"},
    {"TStrings.Values", NAME_LINES, "r := L.Values[t]; L.Values[t] := 'x'; L.Values[t] := '';"},
    {"TStrings.Names", "L := TStringList.Create; L.Add(StringOfChar('a', 8000000) + '=b');",
     "r := L.Names[0];"},
    {"TStrings.ValueFromIndex", "L := TStringList.Create; L.Add('a=' + StringOfChar('b', 8000000));",
     "r := L.ValueFromIndex[0]; L.ValueFromIndex[0] := r;"},
    {"TStrings.Text",
     "L := TStringList.Create; L.Text := DupeString(StringOfChar('a', 78) + #13#10, 100000);",
     "s := L.Text; L.Text := s;"},
    {"TStrings.CommaText", "L := TStringList.Create; L.Text := DupeString('a b' + #13#10, 100000);",
     "s := L.CommaText; L.CommaText := s;"},
    {"TStrings.DelimitedText",
     "L := TStringList.Create; L.Delimiter := ';'; L.QuoteChar := ''''; L.Add(StringOfChar('''', 4000000));",
     "s := L.DelimitedText; L.DelimitedText := s;"},
    {"TStrings.Delimiter", MANY_LINES, "L.Delimiter := ';'; r := L.Delimiter;", "a character"},
    {"TStrings.QuoteChar", MANY_LINES, "L.QuoteChar := ''''; r := L.QuoteChar;", "a character"},
    {"TStrings.NameValueSeparator", MANY_LINES, "L.NameValueSeparator := ':'; r := L.NameValueSeparator;",
     "a character"},
    {"TStrings.StrictDelimiter", MANY_LINES, "L.StrictDelimiter := True; b := L.StrictDelimiter;",
     "a Boolean"},
    {"TStrings.Capacity", MANY_LINES, "L.Capacity := 2147483647; n := L.Capacity;", "a number, ignored"},
    {"TStrings.Add", "L := TStringList.Create; s := StringOfChar('a', 8000000);", "L.Add(s);"},
    {"TStrings.AddObject", "L := TStringList.Create; s := StringOfChar('a', 8000000);",
     "L.AddObject(s, nil);"},
    {"TStrings.Append", "L := TStringList.Create; s := StringOfChar('a', 8000000);", "L.Append(s);"},
    {"TStrings.AddStrings", MANY_LINES " M := TStringList.Create;", "M.Clear; M.AddStrings(L);"},
    {"TStrings.Assign", MANY_LINES " M := TStringList.Create;", "M.Assign(L);"},
    {"TStrings.Insert", MANY_LINES, "L.Insert(0, 'x'); L.Delete(0);"},
    {"TStrings.InsertObject", MANY_LINES, "L.InsertObject(0, 'x', nil); L.Delete(0);"},
    {"TStrings.Delete", MANY_LINES, "L.Delete(0); L.Insert(0, 'x');"},
    {"TStrings.Clear", "s := DupeString('line' + #13#10, 200000); L := TStringList.Create;",
     "L.Text := s; L.Clear;"},
    {"TStrings.Exchange", MANY_LINES, "L.Exchange(0, L.Count - 1);", "two places"},
    {"TStrings.Move", MANY_LINES, "L.Move(0, L.Count - 1); L.Move(L.Count - 1, 0);"},
    {"TStrings.IndexOf", LONG_LINES, "n := L.IndexOf(t);"},
    {"TStrings.IndexOfName", NAME_LINES, "n := L.IndexOfName(t);"},
    {"TStrings.IndexOfObject", MANY_LINES " o := TObject.Create;", "n := L.IndexOfObject(o);"},
    {"TStrings.Equals", MANY_LINES " M := TStringList.Create; M.Assign(L);", "b := L.Equals(M);"},
    {"TStrings.LoadFromFile", "L := TStringList.Create;", "L.LoadFromFile('/proc/self/pagemap');"},
    {"TStrings.SaveToFile",
     "L := TStringList.Create; L.Text := DupeString(StringOfChar('a', 78) + #13#10, 100000);",
     "L.SaveToFile('@DIR/saved.txt');"},
    {"TStrings.BeginUpdate", MANY_LINES, "L.BeginUpdate;", "no argument"},
    {"TStrings.EndUpdate", MANY_LINES, "L.EndUpdate;", "no argument"},
    {"TStringList.Sort", GREEK_LINES, "L.Assign(M); L.Sort;"},
    {"TStringList.Find", GREEK_LINES " M.Sort; t := StringOfChar(#913, 30000);", "b := M.Find(t, n);"},
    {"TStringList.Sorted", GREEK_LINES, "L.Sorted := False; L.Assign(M); L.Sorted := True;"},
    {"TStringList.Duplicates", MANY_LINES, "L.Duplicates := dupAccept; n := Ord(L.Duplicates);",
     "an enumeration"},
    {"TStringList.CaseSensitive", GREEK_LINES " L.Assign(M); L.Sorted := True;",
     "L.CaseSensitive := not L.CaseSensitive; b := L.CaseSensitive;"},
    {"Exception.Create", "s := StringOfChar('a', 8000000);", "e := Exception.Create(s); e.Free;"},
    {"Exception.CreateFmt", "s := StringOfChar('a', 1000000); t := DupeString('%0:s', 8);",
     "e := Exception.CreateFmt(t, [s]); e.Free;"},
    {"Exception.Message", "s := StringOfChar('a', 8000000); e := Exception.Create('');",
     "e.Message := s; r := e.Message;"},
    // ---- the executor's ----
    {"Output", "s := StringOfChar('a', 1000000);", "Output(s);"},
    {"Split", "s := '\"' + StringOfChar('a', 8000000) + '\"';", "P := Split(',', s); P.Free;"},
    {"SetVar", "s := StringOfChar('a', 4000000);", "SetVar(s, s);"},
    {"GetVar", "s := StringOfChar('a', 4000000); SetVar(s, s);", "v := GetVar(s);"},
    {"SetLocalVar", "s := StringOfChar('a', 4000000);", "SetLocalVar(s, s);"},
    {"GetLocalVar", "s := StringOfChar('a', 4000000); SetLocalVar(s, s);", "v := GetLocalVar(s);"},
    {"SetCampaignVar", "s := StringOfChar('a', 8000000);", "SetCampaignVar(s, s);"},
    {"GetCampaignVar", "s := StringOfChar('a', 8000000);", "v := GetCampaignVar(s);"},
    {"SetGlobalVar", "s := StringOfChar('a', 8000000);", "SetGlobalVar(s, s);"},
    {"GetGlobalVar", "s := StringOfChar('a', 8000000);", "v := GetGlobalVar(s);"},
    {"LoadStringsFromFile", "", "P := LoadStringsFromFile('/proc/self/pagemap'); P.Free;"},
    {"Sleep", "", "Sleep(100000);"},
    // ---- the program's own ----
    {"EmailMe", "s := StringOfChar('a', 1000000);", "EmailMe(s, s);"},
    {"GlobalCriticalSectionEnter", "s := StringOfChar('a', 4000000);",
     "GlobalCriticalSectionEnter(s); GlobalCriticalSectionLeave(s);"},
    {"GlobalCriticalSectionLeave", "s := StringOfChar('a', 4000000);",
     "GlobalCriticalSectionEnter(s); GlobalCriticalSectionLeave(s);"},
    // A page without end passes what the run may hold long before the cancel: the script catches
    // that error and downloads again, until the cancel ends it.
    {"DownloadUrl", "", "try r := DownloadUrl('@URL'); except r := ''; end;"},
    {"GetEmailAddress", "s := StringOfChar('a', 4000000) + '@';", "r := GetEmailAddress(s);"},
    {"GetPhoneNumber", "s := DupeString('<!--', 1000000) + '>';", "r := GetPhoneNumber(s);"},
    {"DeletePost", "s := StringOfChar('a', 8000000);", "b := DeletePost(s);"},
};

#undef QUADRATIC
#undef QUADRATIC_CASE
#undef LONG_TEXT
#undef ENDS_APART
#undef ENDS_APART_CASE
#undef ALMOST_SAME
#undef ALMOST_SAME_CASE
#undef MANY_LINES
#undef LONG_LINES
#undef GREEK_LINES
#undef NAME_LINES

// Every name a script of the program can call: the routines of the program's executor (the
// library's, the executor's and the extensions'), and each class's own methods and properties.
QStringList RegisteredNames() {
    const IScriptExecutorPtr executor =
        TQuorvaneScriptExtensionsExecutorFactory(std::make_shared<TScriptServices>()).GetExecutor();
    auto* const own = dynamic_cast<TScriptExecutor*>(executor.get());
    if (!own) {
        return {};
    }
    const TScriptEnvironmentPtr& environment = own->Environment();
    QStringList names;
    for (const TScriptHostRoutineInfo* routine : environment->Routines()) {
        names << routine->Signature.Name;
    }
    for (const TScriptClassPtr& cls : environment->Classes()) {
        for (const TScriptMethod& method : cls->Methods()) {
            names << cls->Name() + QLatin1Char('.') + method.Signature.Name;
        }
        for (const TScriptProperty& property : cls->Properties()) {
            names << cls->Name() + QLatin1Char('.') + property.Name;
        }
    }
    return names;
}

// The peers some rows need: a page that never ends, and a mail relay that takes a request and never
// answers. They serve from a process of their own, made before the rows' children: a child forked
// while a server thread of this process held the allocator's lock (as it may under a sanitizer,
// whose allocator is not made safe for fork) would wait for that lock for good.
class TPeers {
public:
    static TPeers& Get() {
        static TPeers peers;
        return peers;
    }
    QString PageUrl() const { return QStringLiteral("http://127.0.0.1:%1/endless").arg(fPagePort); }
    QString RelayHost() const { return QStringLiteral("127.0.0.1:%1").arg(fRelayPort); }
    QString Folder() const { return fFolder.path(); }

private:
    TPeers() {
        int port[2];
        int life[2];
        if (pipe(port) != 0 || pipe(life) != 0) {
            ADD_FAILURE() << "no pipe for the peers' process";
            return;
        }
        fServer = fork();
        if (fServer == 0) {
            close(port[0]);
            close(life[1]);
            Serve(port[1], life[0]);
        }
        close(port[1]);
        close(life[0]);
        fLife = life[1];
        char text[32] = {};
        const ssize_t got = read(port[0], text, sizeof text - 1);
        close(port[0]);
        const QList<QByteArray> ports = QByteArray(text, got > 0 ? int(got) : 0).split(' ');
        fPagePort = ports.value(0).toInt();
        fRelayPort = ports.value(1).toInt();
        if (fPagePort <= 0 || fRelayPort <= 0) {
            ADD_FAILURE() << "the peers' process did not start its servers";
        }
    }
    ~TPeers() {
        if (fServer > 0) {
            close(fLife); // the peers' process ends at the end of this pipe
            waitpid(fServer, nullptr, 0);
        }
    }

    // The peers' process: serves until this process's end of aLife closes, then ends at once.
    [[noreturn]] static void Serve(int aPort, int aLife) {
        TLocalHttpServer server;
        // Not as text, which the server would compress and so hold back.
        server.Server().Get("/endless", [](const httplib::Request&, httplib::Response& aResponse) {
            aResponse.set_chunked_content_provider(
                "application/octet-stream", [](std::size_t, httplib::DataSink& aSink) {
                    static const std::string kPiece(64 * 1024, 'x');
                    return aSink.is_writable() && aSink.write(kPiece.data(), kPiece.size());
                });
        });
        server.Start();
        const int relay = SilentRelay();
        const QByteArray text = QByteArray::number(server.Port()) + ' ' + QByteArray::number(relay);
        [[maybe_unused]] const ssize_t written = write(aPort, text.constData(), size_t(text.size()));
        close(aPort);
        char byte = 0;
        while (read(aLife, &byte, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }

    // A relay that takes whatever a client sends, however much, and never answers: a loopback port
    // whose connections are read to their end on threads of their own. Its port; 0 when it failed.
    static int SilentRelay() {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 16) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return 0;
        }
        std::thread([listener] {
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                if (connection < 0) {
                    continue;
                }
                std::thread([connection] {
                    char buffer[65536];
                    while (::read(connection, buffer, sizeof buffer) > 0) {
                    }
                    ::close(connection);
                }).detach();
            }
        }).detach();
        return ntohs(address.sin_port);
    }

    QTemporaryDir fFolder;
    pid_t fServer = -1;
    int fLife = -1;
    int fPagePort = 0;
    int fRelayPort = 0;
};

QString Script(const TRoutineRow& aRow) {
    QString script = LoopScript(QString::fromLatin1(kDeclarations), aRow.Setup, aRow.Call);
    if (script.contains(QLatin1String("@URL"))) {
        script.replace(QStringLiteral("@URL"), TPeers::Get().PageUrl());
    }
    if (script.contains(QLatin1String("@DIR"))) {
        script.replace(QStringLiteral("@DIR"), TPeers::Get().Folder());
    }
    return script;
}

class ScriptRoutineStops : public ::testing::TestWithParam<TRoutineRow> {};

// Failures name the row, not its bytes.
void PrintTo(const TRoutineRow& aRow, std::ostream* aOut) {
    *aOut << aRow.Name;
}

// "TStrings.IndexOf" is TStrings_IndexOf, "Pos (a short pattern)" Pos_a_short_pattern.
std::string RowName(const ::testing::TestParamInfo<TRoutineRow>& aInfo) {
    return QString::fromLatin1(aInfo.param.Name)
        .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"))
        .remove(QRegularExpression(QStringLiteral("_$")))
        .toStdString();
}

// The routine a row calls: its name without the shape of the arguments.
QString RoutineOf(const TRoutineRow& aRow) {
    return QString::fromLatin1(aRow.Name).section(QStringLiteral(" ("), 0, 0);
}

} // namespace

// The table covers what the program registers, no more and no less.
TEST(ScriptRoutineTable, EveryRegisteredRoutineHasARow) {
    const QStringList registered = RegisteredNames();
    ASSERT_FALSE(registered.isEmpty());
    QSet<QString> names;
    QSet<QString> rows;
    for (const TRoutineRow& row : kRows) {
        EXPECT_FALSE(names.contains(QString::fromLatin1(row.Name))) << "two rows for " << row.Name;
        names.insert(QString::fromLatin1(row.Name));
        rows.insert(RoutineOf(row));
    }
    for (const QString& name : registered) {
        EXPECT_TRUE(rows.contains(name)) << "no row for the registered " << name.toStdString();
    }
    for (const QString& name : rows) {
        EXPECT_TRUE(registered.contains(name))
            << "a row for " << name.toStdString() << ", which nothing registers";
    }
}

TEST_P(ScriptRoutineStops, HearsTheCancelWithinItsBudget) {
    const TRoutineRow& row = GetParam();
    TStopRun run;
    run.Script = Script(row);
    run.Budget = kBudget;
    run.After = kBeforeTheCancel;
    if (RoutineOf(row) == QLatin1String("EmailMe")) {
        const QString relay = TPeers::Get().RelayHost();
        run.Services = [relay](TScriptServices& aServices) {
            static TSettings settings;
            static TUser user;
            settings.SetRelayHost(relay);
            user.SetEMail(QStringLiteral("me@example.com"));
            aServices.Settings = &settings;
            aServices.CurrentUser = &user;
        };
    }
    const TStopOutcome outcome = RunStopped(run);
    std::printf("%s: %s\n", row.Name, outcome.Describe().toUtf8().constData());
    RecordProperty("outcome", outcome.Describe().toStdString());
    // The arguments fitted the budget, and the run did not end on its own as if nothing stopped it.
    EXPECT_TRUE(outcome.Ready) << outcome.Describe().toStdString();
    EXPECT_TRUE(outcome.End == QLatin1String("aborted") ||
                outcome.End.contains(QLatin1String("Out of memory")))
        << outcome.Describe().toStdString();
    if (outcome.Stopped) {
        EXPECT_LE(outcome.WallMs, (kHeardWithinCpu + kMachineMargin).count())
            << outcome.Describe().toStdString();
        EXPECT_LE(outcome.CpuMs, kHeardWithinCpu.count()) << outcome.Describe().toStdString();
    }
    EXPECT_GE(outcome.LongestGapUs, 0) << outcome.Describe().toStdString();
    EXPECT_LE(outcome.LongestGapUs, std::chrono::microseconds(kLongestStretch).count())
        << outcome.Describe().toStdString();
    EXPECT_GE(outcome.PeakBytes, 0);
    EXPECT_LE(outcome.PeakBytes, kBudget + kPeakAllowance) << outcome.Describe().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryRoutine, ScriptRoutineStops, ::testing::ValuesIn(kRows), RowName);

// A long loop of the text routines meets the stop check as it goes because it reports its work, a
// search for every place it passes and a builder for every character it writes: one call, its stop
// checks counted, meets one at least for every two kScriptWorkPerCheck characters the call goes
// through or writes, whatever shape of its arguments makes which loop the long part. Counted, not
// timed: where the table above bounds stretches of time (a copy of a long text at memory speed may
// take tens of milliseconds with no check), a builder that does not report meets the check only as
// its text doubles, and a scan for a short pattern that does not report, never.
TEST(ScriptRoutineWork, TheTextRoutinesLongLoopsMeetTheStopCheckAsTheyWork) {
    const struct {
        const char* Name;
        const char* Setup;
        const char* Call;
        qint64 Characters;
    } kCases[] = {
        {"Pos, a short pattern", "s := StringOfChar('a', 16000000);", "n := Pos('b', s);", 16000000},
        {"PosEx, a short pattern", "s := StringOfChar('a', 16000000);", "n := PosEx('b', s, 2);", 16000000},
        {"ContainsText, a short pattern", "s := StringOfChar('a', 16000000);", "b := ContainsText(s, 'B');",
         16000000},
        {"Pos, a long pattern that differs at its end",
         "s := StringOfChar('a', 8000000); t := StringOfChar('a', 4000000) + 'b';", "n := Pos(t, s);",
         8000000},
        {"Pos, a long pattern that differs at its start",
         "s := StringOfChar('a', 4000000); t := 'b' + StringOfChar('a', 2000000);", "n := Pos(t, s);",
         4000000},
        {"StringReplace, a short pattern", "s := StringOfChar('a', 16000000);",
         "r := StringReplace(s, 'b', 'x', [rfReplaceAll]);", 16000000},
        {"StringReplace, many matches", "u := StringOfChar('a', 12000); t := StringOfChar('x', 1000);",
         "r := StringReplace(u, 'a', t, [rfReplaceAll]);", 12000000},
        {"StringReplace, many matches ignoring case",
         "u := StringOfChar('a', 12000); t := StringOfChar('x', 1000);",
         "r := StringReplace(u, 'A', t, [rfReplaceAll, rfIgnoreCase]);", 12000000},
        {"StringReplace, many short matches", "u := StringOfChar('a', 4000000);",
         "r := StringReplace(u, 'a', 'b', [rfReplaceAll]);", 4000000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        qint64 checks = 0;
        std::vector<qint64> marks;
        auto environment = OutputEnvironment();
        environment->AddRoutine(QStringLiteral("procedure Mark;"), [&](TScriptRun&, const TScriptArgs&) {
            marks.push_back(checks);
            return TVariant();
        });
        TScriptRun run(
            ScriptCompile(QStringLiteral("var s, t, u, r: string; n: Integer; b: Boolean;\nbegin\n  ") +
                              QString::fromLatin1(c.Setup) + QStringLiteral("\n  Mark;\n  ") +
                              QString::fromLatin1(c.Call) + QStringLiteral("\n  Mark;\nend."),
                          environment));
        run.SetStopCheck([&checks] {
            ++checks;
            return false;
        });
        run.Execute();
        ASSERT_EQ(marks.size(), 2u);
        const qint64 during = marks[1] - marks[0];
        std::printf("%s: %lld stop checks over %lld characters\n", c.Name, static_cast<long long>(during),
                    static_cast<long long>(c.Characters));
        EXPECT_GE(during, c.Characters / (2 * kScriptWorkPerCheck));
    }
}
