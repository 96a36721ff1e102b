#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_Script into the folder given: the scripts of the script tests
(their C++ string literals that hold a script), the predefined scripts of the collection, and
scripts at the extremes: ranges that reach the ends of Int64, loops, positions and counts there,
and short scripts that would build far more than a run's memory budget."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "'": "'", "0": "\0"}


def unescape(text):
    return re.sub(r"\\x([0-9A-Fa-f]{1,2})|\\(.)",
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else ESCAPES.get(m.group(2), m.group(2)),
                  text)


def literals(source):
    """Runs of adjacent string literals (C++ joins them), each as one text."""
    runs, current, last_end = [], [], None
    for match in LITERAL.finditer(source):
        between = source[last_end:match.start()] if last_end is not None else None
        if current and between is not None and between.strip() == "":
            current.append(match.group(1))
        else:
            if current:
                runs.append(unescape("".join(current)))
            current = [match.group(1)]
        last_end = match.end()
    if current:
        runs.append(unescape("".join(current)))
    return runs


EXTREMES = [
    # Static arrays over the widest ordinal types, and arrays at the ends of Int64.
    "type T = array[Int64] of Byte;\nbegin end.",
    "var a: array[NativeInt] of Byte;\nbegin end.",
    "type R = record\n  a: array[Int64] of Byte;\n  b: Integer;\nend;\nvar r: R;\nbegin end.",
    "const Lo = Low(Int64); Hi = High(Int64);\nvar a: array[Lo..Hi] of Byte;\nbegin end.",
    "var a: array[Cardinal] of Byte;\nbegin end.",
    "var a: array[0..999999] of Byte;\nbegin a[999999] := 1; Output(IntToStr(Length(a))); end.",
    "const First = High(Int64) - 2; Last = High(Int64);\nvar a: array[First..Last] of Byte; i: Int64;\n"
    "begin for i := First to Last do a[i] := 1; i := Low(Int64); a[i] := 2; end.",
    "const First = Low(Int64); Last = Low(Int64) + 1;\nvar a: array[First..Last] of Byte; i: Int64;\n"
    "begin i := High(Int64); Output(IntToStr(a[i])); end.",
    "var s: set of Byte; i: Int64;\nbegin i := High(Int64); s := [0..255]; if i in s then Output('in');\n"
    "  i := Low(Int64); s := [i..5]; end.",
    # Loops, Succ, Pred, Inc, Dec, Abs, negation, div, mod and shifts at the ends.
    "var i, n: Int64;\nbegin n := 0; for i := High(Int64) - 2 to High(Int64) do Inc(n);\n"
    "  for i := Low(Int64) + 2 downto Low(Int64) do Inc(n); Output(IntToStr(n)); end.",
    "var i: Int64; k: Integer; b: Byte; c: Char;\nbegin i := High(Int64); k := Low(Integer); b := 255; c := #65535;\n"
    "  Output(IntToStr(Succ(i)) + IntToStr(Pred(k)) + IntToStr(Succ(b)) + IntToStr(Ord(Succ(c))));\n"
    "  Inc(i, High(Int64)); Dec(k, High(Int64)); Inc(b, 300); end.",
    "var i, m: Int64; k, j: Integer; v: Variant;\nbegin i := Low(Int64); m := -1; k := Low(Integer); j := -1; v := i;\n"
    "  Output(IntToStr(Abs(i)) + IntToStr(-i) + IntToStr(Abs(k)) + IntToStr(i div m) + IntToStr(i mod m) +\n"
    "    IntToStr(k div j) + VarToStr(v div m) + VarToStr(-v) + IntToStr(Sqr(i)) + IntToStr(i shl 64) +\n"
    "    IntToStr(i shr -1) + VarToStr(v shl 65)); end.",
    # Positions and counts of the string routines at the ends.
    "var s: string; a, b: array of Integer;\nbegin s := 'abc'; SetLength(a, 3);\n"
    "  Output(Copy(s, High(Int64), High(Int64)) + Copy(s, Low(Int64), High(Int64)) + Copy(s, 2, Low(Int64)));\n"
    "  b := Copy(a, Low(Int64), High(Int64)); b := Copy(a, High(Int64), 1);\n"
    "  Delete(s, Low(Int64), High(Int64)); Delete(s, 2, High(Int64)); Insert('x', s, Low(Int64));\n"
    "  Insert('y', s, High(Int64)); SetLength(s, Low(Int64)); SetLength(s, High(Int64)); end.",
    "var a: array of Byte;\nbegin SetLength(a, High(Int64)); end.",
    "begin Output(StringOfChar('a', Low(Integer)) + DupeString('ab', MaxInt) + LeftStr('abc', Low(Integer)) +\n"
    "  IntToHex(Low(Int64), MaxInt) + IntToStr(PosEx('b', 'abc', Low(Integer)))); end.",
    "begin Output(Format('%2147483648d', [1]) + Format('%*d', [4294967306, 1]) + Format('%.*f', [High(Int64), 1.5]) +\n"
    "  Format('%*:d', [4294967296, 5]) + Format('[%*.*d]', [Low(Int64), Low(Int64), 5]) +\n"
    "  Format('%d %x %u', [Low(Int64), Low(Int64), Low(Int64)])); end.",
    "begin Output(#4294967361 + #$10FFFF + #1114112); end.",
    # Short scripts that would build far more than the budget.
    "var L: TStringList;\nbegin L := TStringList.Create; L.Text := StringOfChar(#10, 134217728); end.",
    "var L: TStringList;\nbegin L := TStringList.Create; L.CommaText := StringOfChar(',', 134217728); end.",
    "var L: TStringList;\nbegin L := TStringList.Create; L.Delimiter := ';'; L.StrictDelimiter := True;\n"
    "  L.DelimitedText := StringOfChar(';', 4000000); end.",
    "var L: TStringList; i: Integer;\nbegin L := TStringList.Create; L.Add('x'); for i := 1 to 40 do L.AddStrings(L); end.",
    "var L: TStringList;\nbegin L := TStringList.Create; L.LoadFromFile('/dev/zero'); end.",
    "var L: TStrings;\nbegin L := Split(',', StringOfChar(',', 4000000)); Output(IntToStr(L.Count)); end.",
    "type TBig = array[0..1023, 0..1023] of Byte;\nvar " + ", ".join(f"g{i}" for i in range(1, 201)) +
    ": TBig;\nbegin Output('started'); end.",
    "type TBig = array[0..1023, 0..1023] of Byte;\nprocedure Down(n: Integer);\nvar a: TBig;\n"
    "begin a[0, 0] := 1; if n > 0 then Down(n - 1); end;\nbegin Down(900); end.",
    "type TMid = array[0..255, 0..255] of Byte;\nprocedure Down(r: TMid; n: Integer);\n"
    "begin if n > 0 then Down(r, n - 1); end;\nvar m: TMid;\nbegin Down(m, 900); end.",
    "type TRec = record a, b, c: Integer; end;\nvar r: array of TRec;\nbegin SetLength(r, 4000000); end.",
    "var s: string; i: Integer;\nbegin s := 'ab'; for i := 1 to 40 do s := s + s; end.",
    "var s: string;\nbegin s := FormatDateTime(StringOfChar('c', 10000000), Now); end.",
    "var L: TStringList; i: Integer;\nbegin L := TStringList.Create;\n"
    "  for i := 1 to 10000000 do L.AddObject('', TStringList.Create); end.",
    "var L: TStringList; i: Integer;\nbegin L := TStringList.Create;\n"
    "  for i := 1 to 300000 do L.Add(IntToStr((i * 7919) mod 300007)); L.Sort; L.Sorted := True; end.",
]


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    seeds = set()
    for test in sorted((ROOT / "tests" / "messaging").glob("tst_Script*.cpp")):
        for text in literals(test.read_text(encoding="utf-8")):
            if re.search(r"\bbegin\b|:=|Output\(", text, re.IGNORECASE):
                seeds.add(text)
    # The predefined scripts: the lines of each Lines({...}) list, for every post and for dealers.
    collection = (ROOT / "search" / "uScriptCollection.cpp").read_text(encoding="utf-8")
    for block in re.findall(r"Lines\(\{(.*?)\}\);", collection, re.DOTALL):
        lines = [unescape(m) for m in re.findall(r'QStringLiteral\("((?:[^"\\]|\\.)*)"\)', block)]
        for whose in ("", " and (Pos('by dealer', LowerCase(post.Values['category'])) > 0)"):
            seeds.add("\r\n".join(line.replace("%1", whose) for line in lines))
    seeds.update(EXTREMES)
    for n, seed in enumerate(sorted(seeds)):
        (out / f"seed{n:04d}.pas").write_text(seed, encoding="utf-8")
    print(f"{len(seeds)} seeds in {out}")


if __name__ == "__main__":
    main()
