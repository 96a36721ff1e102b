/*
 * Compares and searches script texts in three case modes while charging the work to a run: units
 * are taken as they are, with only ASCII a–z upper-cased, or case-folded with a surrogate pair
 * folded as the one character it makes. Comparison orders texts by those mapped units, and search
 * uses the Two-Way algorithm, whose factorization TScriptTextSearch computes once per pattern and
 * IndexIn reuses for every text. TScriptTextBuilder grows a text by doubling and reserves each new
 * block against the run before it allocates. Every loop reports steps to a TScriptWork, which
 * forwards them to the run's Work and, when given, to a caller's counter; each entry point calls
 * Flush before returning.
 */
#include "uScriptText.h"

#include "uScriptRuntime.h"

#include <QChar>
#include <algorithm>
#include <utility>

namespace {

// Units compared in one piece by the plain comparison, which runs at memory speed.
constexpr qsizetype kCompareChunk = qsizetype{1} << 16;

// The unit at aIndex folded as Qt::CaseInsensitive folds it: a surrogate pair folds as the one
// character it makes.
char16_t FoldedUnit(const char16_t* aUnits, qsizetype aSize, qsizetype aIndex) {
    const char16_t unit = aUnits[aIndex];
    // ASCII path: only A–Z change, e.g. 'Q' (0x51) becomes 'q' (0x71).
    if (unit < 0x80) {
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    }
    // A valid pair folds the whole code point and returns the matching half of the folded pair, so
    // both halves of one character fold consistently; a lone surrogate is returned unchanged.
    if (QChar::isHighSurrogate(unit)) {
        if (aIndex + 1 < aSize && QChar::isLowSurrogate(aUnits[aIndex + 1])) {
            return QChar::highSurrogate(
                QChar::toCaseFolded(QChar::surrogateToUcs4(unit, aUnits[aIndex + 1])));
        }
        return unit;
    }
    if (QChar::isLowSurrogate(unit)) {
        if (aIndex > 0 && QChar::isHighSurrogate(aUnits[aIndex - 1])) {
            return QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(aUnits[aIndex - 1], unit)));
        }
        return unit;
    }
    return char16_t(QChar::toCaseFolded(char32_t(unit)));
}

// A text's units as aCase compares them.
template <TScriptCase C> struct TUnits {
    const char16_t* Data;
    qsizetype Size;

    explicit TUnits(QStringView aText)
        : Data(aText.utf16())
        , Size(aText.size()) {}

    char16_t operator[](qsizetype aIndex) const {
        const char16_t unit = Data[aIndex];
        if constexpr (C == TScriptCase::Sensitive) {
            return unit;
        } else if constexpr (C == TScriptCase::AsciiUpper) {
            // Only a–z change, e.g. 'z' (0x7A) becomes 'Z' (0x5A); 'é' and 'É' stay different.
            return unit >= u'a' && unit <= u'z' ? char16_t(unit - 32) : unit;
        } else {
            return FoldedUnit(Data, Size, aIndex);
        }
    }
};

// The first differing mapped unit decides; when the shorter text is a prefix of the longer, the
// shorter comes first, e.g. "ab" before "abc".
template <TScriptCase C> int CompareUnits(QStringView aLeft, QStringView aRight, TScriptWork& aWork) {
    const qsizetype common = std::min(aLeft.size(), aRight.size());
    if constexpr (C == TScriptCase::Sensitive) {
        // The case-sensitive mode compares 65536-unit slices with QStringView::compare and reports
        // work once per slice, so a stop check can still run between slices of a very long text.
        for (qsizetype at = 0; at < common; at += kCompareChunk) {
            const qsizetype length = std::min(kCompareChunk, common - at);
            const int comparison = aLeft.sliced(at, length).compare(aRight.sliced(at, length));
            aWork.Step(length);
            if (comparison != 0) {
                return comparison < 0 ? -1 : 1;
            }
        }
    } else {
        const TUnits<C> left(aLeft);
        const TUnits<C> right(aRight);
        for (qsizetype i = 0; i < common; ++i) {
            const char16_t a = left[i];
            const char16_t b = right[i];
            // The order is by mapped unit value: in AsciiUpper "a" becomes 0x41 and sorts before
            // "_" (0x5F), while in Sensitive "a" (0x61) sorts after it.
            if (a != b) {
                return a < b ? -1 : 1;
            }
            aWork.Step();
        }
    }
    return aLeft.size() < aRight.size() ? -1 : (aLeft.size() > aRight.size() ? 1 : 0);
}

// Folded and any value not listed fall through to the folded comparison.
int CompareUnits(QStringView aLeft, QStringView aRight, TScriptCase aCase, TScriptWork& aWork) {
    switch (aCase) {
    case TScriptCase::Sensitive:
        return CompareUnits<TScriptCase::Sensitive>(aLeft, aRight, aWork);
    case TScriptCase::AsciiUpper:
        return CompareUnits<TScriptCase::AsciiUpper>(aLeft, aRight, aWork);
    case TScriptCase::Folded:
        break;
    }
    return CompareUnits<TScriptCase::Folded>(aLeft, aRight, aWork);
}

// The critical factorization of the pattern: the larger of its two maximal suffixes (for the order
// of units and for the reverse order) starts at aSuffix, and aPeriod is the period of that suffix.
template <TScriptCase C>
void Factorize(const TUnits<C>& aPattern, qsizetype& aSuffix, qsizetype& aPeriod, TScriptWork& aWork) {
    // maximalSuffix returns the index just before its suffix, with -1 meaning the whole pattern,
    // and sets that suffix's period.
    const qsizetype m = aPattern.Size;
    const auto maximalSuffix = [&](bool aReversed, qsizetype& aSuffixPeriod) {
        qsizetype start = -1; // the suffix starts after it
        qsizetype j = 0;
        qsizetype k = 1;
        qsizetype period = 1;
        while (j + k < m) {
            const char16_t a = aPattern[j + k];
            const char16_t b = aPattern[start + k];
            aWork.Step();
            // A smaller unit (a larger one when reversed) keeps the suffix after start ahead and
            // stretches its period to j - start. Equal units continue matching one period, moving
            // j a whole period on when k reaches it. Otherwise the suffix after start loses and
            // the candidate becomes the one after j.
            if (aReversed ? b < a : a < b) {
                j += k;
                k = 1;
                period = j - start;
            } else if (a == b) {
                if (k != period) {
                    ++k;
                } else {
                    j += period;
                    k = 1;
                }
            } else {
                start = j++;
                k = period = 1;
            }
        }
        aSuffixPeriod = period;
        return start;
    };
    qsizetype forwardPeriod = 1;
    qsizetype reversePeriod = 1;
    const qsizetype forward = maximalSuffix(false, forwardPeriod);
    const qsizetype reverse = maximalSuffix(true, reversePeriod);
    // The later of the two starts is taken. For "aba" the forward pass returns 0 and the reverse
    // pass returns -1, giving aSuffix 1 and aPeriod 2.
    if (reverse < forward) {
        aSuffix = forward + 1;
        aPeriod = forwardPeriod;
    } else {
        aSuffix = reverse + 1;
        aPeriod = reversePeriod;
    }
}

// Returns the first match at or after aFrom, or -1. Each attempt matches the right part from
// aSuffix rightward, then the left part leftward.
template <TScriptCase C>
qsizetype TwoWay(const TUnits<C>& aText, qsizetype aFrom, const TUnits<C>& aPattern, qsizetype aSuffix,
                 qsizetype aPeriod, bool aPeriodic, TScriptWork& aWork) {
    const qsizetype n = aText.Size;
    const qsizetype m = aPattern.Size;
    qsizetype j = aFrom;
    // After a full match of the right part, a shift by the period leaves the first m - aPeriod
    // units already matched. memory records this, so neither scan compares those units again.
    if (aPeriodic) {
        // The part of the pattern already known to match after a shift by the period.
        qsizetype memory = 0;
        while (j <= n - m) {
            qsizetype i = std::max(aSuffix, memory);
            while (i < m && aPattern[i] == aText[i + j]) {
                ++i;
                aWork.Step();
            }
            // One step per attempt, so attempts that fail at their first unit still count as work.
            aWork.Step();
            if (i >= m) {
                i = aSuffix - 1;
                while (memory <= i && aPattern[i] == aText[i + j]) {
                    --i;
                    aWork.Step();
                }
                if (i < memory) {
                    return j;
                }
                j += aPeriod;
                memory = m - aPeriod;
            } else {
                // A mismatch at i in the right part allows a shift of i - aSuffix + 1, e.g. 2 when
                // aSuffix is 1 and i is 2.
                j += i - aSuffix + 1;
                memory = 0;
            }
        }
    } else {
        // Here aPeriod is the shift that Prepare computed for a non-periodic pattern, so no memory
        // is kept.
        while (j <= n - m) {
            qsizetype i = aSuffix;
            while (i < m && aPattern[i] == aText[i + j]) {
                ++i;
                aWork.Step();
            }
            aWork.Step();
            if (i >= m) {
                i = aSuffix - 1;
                while (i >= 0 && aPattern[i] == aText[i + j]) {
                    --i;
                    aWork.Step();
                }
                if (i < 0) {
                    return j;
                }
                j += aPeriod;
            } else {
                j += i - aSuffix + 1;
            }
        }
    }
    return -1;
}

template <TScriptCase C>
void Prepare(QStringView aPattern, qsizetype& aSuffix, qsizetype& aPeriod, bool& aPeriodic,
             TScriptWork& aWork) {
    const TUnits<C> pattern(aPattern);
    Factorize(pattern, aSuffix, aPeriod, aWork);
    // The pattern repeats its period when its left part recurs a period further on.
    aPeriodic = aSuffix + aPeriod <= pattern.Size;
    // For "aba" (aSuffix 1, aPeriod 2), pattern[0] equals pattern[2], so the pattern is periodic.
    for (qsizetype i = 0; aPeriodic && i < aSuffix; ++i) {
        aPeriodic = pattern[i] == pattern[i + aPeriod];
        aWork.Step();
    }
    if (!aPeriodic) {
        // For a non-periodic pattern the shift after a left-part mismatch becomes the longer part
        // plus one, e.g. 4 for a length of 5 with aSuffix 2.
        aPeriod = std::max(aSuffix, pattern.Size - aSuffix) + 1;
    }
}

// Where a work counter's reports go: to the run (its stop and budget check) and to a count.
std::function<void(qint64)> ReportTo(TScriptRun* aRun, qint64* aCounted) {
    if (aCounted != nullptr) {
        return [aRun, aCounted](qint64 aUnits) {
            *aCounted += aUnits;
            if (aRun != nullptr) {
                aRun->Work(aUnits);
            }
        };
    }
    if (aRun != nullptr) {
        return [aRun](qint64 aUnits) { aRun->Work(aUnits); };
    }
    return {};
}

} // namespace

TScriptWork::TScriptWork(TScriptRun* aRun)
    : TScriptWork(aRun, nullptr) {}

TScriptWork::TScriptWork(TScriptRun* aRun, qint64* aCounted)
    : TWorkCounter(ReportTo(aRun, aCounted)) {}

// Reserving aExpected up front lets a builder whose final size is known grow only once.
TScriptTextBuilder::TScriptTextBuilder(TScriptRun* aRun, qint64 aExpected)
    : fRun(aRun)
    , fWork(aRun) {
    Grow(aExpected);
}

void TScriptTextBuilder::Grow(qint64 aLength) {
    if (aLength <= fText.capacity()) {
        return;
    }
    ScriptCheckStringLength(aLength);
    // Capacity at least doubles, up to the string limit, e.g. a capacity of 100 that must hold 101
    // becomes 200.
    const qint64 capacity = std::min(std::max(aLength, 2 * qint64(fText.capacity())), kScriptMaxStringLength);
    if (fRun) {
        // The text moves to the larger block while the old one is still held.
        fRun->Reserve(ScriptStringBytes(capacity) + (fText.isEmpty() ? 0 : ScriptStringBytes(fText.size())));
    }
    fText.reserve(qsizetype(capacity));
}

void TScriptTextBuilder::Append(QStringView aPiece) {
    Grow(qint64(fText.size()) + aPiece.size());
    fText.append(aPiece);
    // The extra step makes even an empty piece count as work.
    fWork.Step(aPiece.size() + 1);
}

// Hands over the text and leaves the builder empty.
QString TScriptTextBuilder::Take() {
    fWork.Flush();
    return std::exchange(fText, QString());
}

int ScriptCompareTexts(QStringView aLeft, QStringView aRight, TScriptCase aCase, TScriptRun* aRun) {
    TScriptWork work(aRun);
    const int comparison = CompareUnits(aLeft, aRight, aCase, work);
    work.Flush();
    return comparison;
}

bool ScriptSameTexts(QStringView aLeft, QStringView aRight, TScriptCase aCase, TScriptRun* aRun) {
    // Folding keeps a text's length in units, so texts of different lengths differ.
    return aLeft.size() == aRight.size() && ScriptCompareTexts(aLeft, aRight, aCase, aRun) == 0;
}

// The size check comes first because QStringView::first needs a length no greater than the view;
// ScriptEndsWith checks the same for last.
bool ScriptStartsWith(QStringView aText, QStringView aStart, TScriptCase aCase, TScriptRun* aRun) {
    return aStart.size() <= aText.size() && ScriptSameTexts(aText.first(aStart.size()), aStart, aCase, aRun);
}

bool ScriptEndsWith(QStringView aText, QStringView aEnd, TScriptCase aCase, TScriptRun* aRun) {
    return aEnd.size() <= aText.size() && ScriptSameTexts(aText.last(aEnd.size()), aEnd, aCase, aRun);
}

// The factorization is prepared once here, and its steps also go to aSteps. An empty pattern skips
// it, since IndexIn answers an empty pattern without it.
TScriptTextSearch::TScriptTextSearch(QStringView aPattern, TScriptCase aCase, TScriptRun* aRun,
                                     qint64* aSteps)
    : fPattern(aPattern)
    , fCase(aCase)
    , fRun(aRun) {
    if (fPattern.isEmpty()) {
        return;
    }
    TScriptWork work(fRun, aSteps);
    switch (fCase) {
    case TScriptCase::Sensitive:
        Prepare<TScriptCase::Sensitive>(fPattern, fSuffix, fPeriod, fPeriodic, work);
        break;
    case TScriptCase::AsciiUpper:
        Prepare<TScriptCase::AsciiUpper>(fPattern, fSuffix, fPeriod, fPeriodic, work);
        break;
    case TScriptCase::Folded:
        Prepare<TScriptCase::Folded>(fPattern, fSuffix, fPeriod, fPeriodic, work);
        break;
    }
    work.Flush();
}

qsizetype TScriptTextSearch::IndexIn(QStringView aText, qsizetype aFrom, qint64* aSteps) const {
    // Comparing against aText.size() - aFrom cannot overflow. E.g. a text of 5 with aFrom 3 leaves
    // 2 units, so a pattern of 3 gives -1, while an empty pattern gives aFrom even when aFrom is
    // 5.
    if (aFrom < 0 || aFrom > aText.size() || fPattern.size() > aText.size() - aFrom) {
        return -1;
    }
    if (fPattern.isEmpty()) {
        return aFrom;
    }
    TScriptWork work(fRun, aSteps);
    qsizetype at = -1;
    switch (fCase) {
    case TScriptCase::Sensitive:
        at = TwoWay(TUnits<TScriptCase::Sensitive>(aText), aFrom, TUnits<TScriptCase::Sensitive>(fPattern),
                    fSuffix, fPeriod, fPeriodic, work);
        break;
    case TScriptCase::AsciiUpper:
        at = TwoWay(TUnits<TScriptCase::AsciiUpper>(aText), aFrom, TUnits<TScriptCase::AsciiUpper>(fPattern),
                    fSuffix, fPeriod, fPeriodic, work);
        break;
    case TScriptCase::Folded:
        at = TwoWay(TUnits<TScriptCase::Folded>(aText), aFrom, TUnits<TScriptCase::Folded>(fPattern), fSuffix,
                    fPeriod, fPeriodic, work);
        break;
    }
    work.Flush();
    return at;
}

// Builds a fresh search each call, so the factorization is redone every time; keeping a
// TScriptTextSearch across calls prepares it once.
qsizetype ScriptIndexOf(QStringView aText, QStringView aPattern, qsizetype aFrom, TScriptCase aCase,
                        TScriptRun* aRun) {
    return TScriptTextSearch(aPattern, aCase, aRun).IndexIn(aText, aFrom);
}
