#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_Script into the folder given: the scripts of the script tests
(their C++ string literals that hold a script) and the predefined scripts of the collection."""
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
    for n, seed in enumerate(sorted(seeds)):
        (out / f"seed{n:04d}.pas").write_text(seed, encoding="utf-8")
    print(f"{len(seeds)} seeds in {out}")


if __name__ == "__main__":
    main()
