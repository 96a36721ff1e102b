// How the script library compares and searches texts: in time that grows only linearly with them,
// with no changed copies, and reporting the work to the run as it goes (TScriptRun::Work), so that
// one call over texts of a hundred million characters still hears a stop, the time limit and the
// program's end. Without a run (a host's own list) nothing is reported.
#pragma once

#include "uScriptLimits.h"
#include "uWorkCounter.h"

#include <QString>
#include <QStringView>

class TScriptRun;

// How letters compare: as they are; with the ASCII letters upper-cased (Delphi's CompareText and
// SameText, which leave other letters alone); or by Unicode case folding (what Qt::CaseInsensitive
// compares, as AnsiSameText, ContainsText and the string list do).
enum class TScriptCase { Sensitive, AsciiUpper, Folded };

// What visiting one item (a line of a list, an object) counts as work beside its characters: as
// many items as before take one turn of the checks (kScriptItemsPerCheck).
constexpr qint64 kScriptItemWork = kScriptWorkPerCheck / kScriptItemsPerCheck;

// Counts work done in a loop and reports it to the run in batches, so a loop over single
// characters costs an addition per turn; a report is the run's stop and budget check, which may
// raise. Without a run nothing is reported.
class TScriptWork : public TWorkCounter {
public:
    explicit TScriptWork(TScriptRun* aRun);
    // Also adds every unit reported to *aCounted (when given).
    TScriptWork(TScriptRun* aRun, qint64* aCounted);
};

// A text built piece by piece for a script: its growth counts against the run's budget and the
// limit of a string before it happens (it grows geometrically, so its block moves a few times at
// most), and the characters it takes count as the run's work. Without a run only the limit holds.
class TScriptTextBuilder {
public:
    // Room for aExpected characters is asked for at once.
    TScriptTextBuilder(TScriptRun* aRun, qint64 aExpected);
    void Append(QStringView aPiece);
    void Append(QChar aChar) { Append(QStringView(&aChar, 1)); }
    qsizetype Size() const { return fText.size(); }
    // The text built; the builder is empty afterwards.
    QString Take();

private:
    TScriptRun* fRun;
    TScriptWork fWork;
    QString fText;

    void Grow(qint64 aLength);
};

// <0, 0 or >0 as aLeft sorts before, with or after aRight, unit by unit after aCase's folding
// (a text sorts before a longer one it starts).
int ScriptCompareTexts(QStringView aLeft, QStringView aRight, TScriptCase aCase, TScriptRun* aRun);
bool ScriptSameTexts(QStringView aLeft, QStringView aRight, TScriptCase aCase, TScriptRun* aRun);
bool ScriptStartsWith(QStringView aText, QStringView aStart, TScriptCase aCase, TScriptRun* aRun);
bool ScriptEndsWith(QStringView aText, QStringView aEnd, TScriptCase aCase, TScriptRun* aRun);

// One pattern, searched for in texts with the two-way algorithm (Crochemore and Perrin): it looks
// at each character of a text at most twice whatever the text and the pattern, and needs no memory
// beyond the two. The pattern's text must outlive the search. Where aSteps is given, the units the
// preparation or a search compared are added to it (the work reported to the run), so that a test
// can hold the count to its linear bound.
class TScriptTextSearch {
public:
    TScriptTextSearch(QStringView aPattern, TScriptCase aCase, TScriptRun* aRun, qint64* aSteps = nullptr);

    qsizetype PatternSize() const { return fPattern.size(); }
    // Where the pattern first starts in aText at aFrom or after, or -1. An empty pattern is found at
    // aFrom (when aFrom is within the text or at its end).
    qsizetype IndexIn(QStringView aText, qsizetype aFrom = 0, qint64* aSteps = nullptr) const;

private:
    QStringView fPattern;
    TScriptCase fCase;
    TScriptRun* fRun;
    // The critical factorization: the pattern's right part starts at fSuffix; fPeriod is the
    // pattern's period when fPeriodic, else a shift that cannot pass a match.
    qsizetype fSuffix = 0;
    qsizetype fPeriod = 1;
    bool fPeriodic = false;
};

// The first place of aPattern in aText at aFrom or after, or -1 (one search, see above).
qsizetype ScriptIndexOf(QStringView aText, QStringView aPattern, qsizetype aFrom, TScriptCase aCase,
                        TScriptRun* aRun);
