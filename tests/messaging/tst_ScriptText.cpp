// How the script library searches and compares texts: the two-way search finds what a plain scan
// finds (every place of every short text over a small alphabet, the limits of the start, periodic
// patterns, letters folded by Unicode's rules and surrogate pairs), the comparisons order texts as
// the upper-case copies they replace did, the collation is QCollator's (through the short and the
// long, stoppable path), a long search or comparison meets a stop asked before it, and a text
// builder refuses to grow past the limit of a string.
#include "tst_ScriptSupport.h"
#include "uScriptCollate.h"
#include "uScriptText.h"

#include <QCollator>
#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace {

// The first place of aPattern in aText at aFrom or after, by trying every place: what the two-way
// search must find. aSame compares two units.
template <typename F>
qsizetype PlainIndexOf(const QString& aText, const QString& aPattern, qsizetype aFrom, F aSame) {
    if (aFrom < 0 || aFrom > aText.size()) {
        return -1;
    }
    for (qsizetype at = aFrom; at + aPattern.size() <= aText.size(); ++at) {
        bool found = true;
        for (qsizetype i = 0; found && i < aPattern.size(); ++i) {
            found = aSame(aText.at(at + i), aPattern.at(i));
        }
        if (found) {
            return at;
        }
    }
    return -1;
}

QChar AsciiUpper(QChar aChar) {
    return aChar.unicode() >= 'a' && aChar.unicode() <= 'z' ? QChar(char16_t(aChar.unicode() - 32)) : aChar;
}

// Every text of up to aLength letters of aAlphabet.
QStringList AllTexts(const QString& aAlphabet, int aLength) {
    QStringList texts{QString()};
    QStringList last{QString()};
    for (int length = 1; length <= aLength; ++length) {
        QStringList next;
        for (const QString& text : last) {
            for (const QChar c : aAlphabet) {
                next << text + c;
            }
        }
        texts << next;
        last = next;
    }
    return texts;
}

std::shared_ptr<const TScriptProgram> EmptyProgram() {
    return ScriptCompile(QStringLiteral("begin end."), OutputEnvironment());
}

} // namespace

// Every short text over {a, b} and every pattern of up to four letters, from every start: a
// searcher that shifts too far misses a place, one that compares too little finds a wrong one.
TEST(ScriptText, TheSearchFindsWhatTryingEveryPlaceFinds) {
    const QStringList texts = AllTexts(QStringLiteral("ab"), 9);
    const QStringList patterns = AllTexts(QStringLiteral("ab"), 4);
    for (const QString& pattern : patterns) {
        const TScriptTextSearch search(pattern, TScriptCase::Sensitive, nullptr);
        for (const QString& text : texts) {
            for (qsizetype from = 0; from <= text.size(); ++from) {
                const qsizetype expected = PlainIndexOf(
                    text, pattern, from, [](QChar aLeft, QChar aRight) { return aLeft == aRight; });
                ASSERT_EQ(search.IndexIn(text, from), expected)
                    << pattern << " in " << text << " from " << from;
            }
        }
    }
}

// Longer texts over three letters, with patterns taken from the text (so most are found) or made
// up, in the three letter-case rules; the folded search agrees with Qt's own case-insensitive one.
TEST(ScriptText, TheSearchAgreesOnRandomTextsInEveryCaseRule) {
    std::mt19937 random(77);
    const QString folded = QStringLiteral("aAbB\u00DF\u03A3\u03C3\u03C2");
    const struct {
        TScriptCase Case;
        QString Alphabet;
    } kRules[] = {
        {TScriptCase::Sensitive, QStringLiteral("abc")},
        {TScriptCase::AsciiUpper, QStringLiteral("aAbB_")},
        {TScriptCase::Folded, folded},
    };
    for (const auto& rule : kRules) {
        const auto letter = [&] { return rule.Alphabet.at(int(random() % rule.Alphabet.size())); };
        for (int round = 0; round < 3000; ++round) {
            QString text;
            for (int i = int(random() % 40); i > 0; --i) {
                text += letter();
            }
            QString pattern;
            if (!text.isEmpty() && random() % 2 == 0) {
                const qsizetype start = qsizetype(random() % text.size());
                pattern = text.mid(start, qsizetype(random() % 8));
            } else {
                for (int i = int(random() % 6); i > 0; --i) {
                    pattern += letter();
                }
            }
            const qsizetype from = text.isEmpty() ? 0 : qsizetype(random() % (text.size() + 1));
            qsizetype expected = -1;
            switch (rule.Case) {
            case TScriptCase::Sensitive:
                expected = PlainIndexOf(text, pattern, from, [](QChar a, QChar b) { return a == b; });
                break;
            case TScriptCase::AsciiUpper:
                expected = PlainIndexOf(text, pattern, from,
                                        [](QChar a, QChar b) { return AsciiUpper(a) == AsciiUpper(b); });
                break;
            case TScriptCase::Folded:
                expected = pattern.isEmpty() ? from : text.indexOf(pattern, from, Qt::CaseInsensitive);
                break;
            }
            ASSERT_EQ(ScriptIndexOf(text, pattern, from, rule.Case, nullptr), expected)
                << pattern << " in " << text << " from " << from;
        }
    }
}

// The limits of a search: an empty pattern, the start at the text's end and past it, a pattern one
// letter too long, the last place a pattern fits, periodic patterns, the pattern that makes a naive
// search quadratic, and letters beyond the 16-bit range folded as the one character they are.
TEST(ScriptText, TheSearchAtItsLimits) {
    const QString deseretUpper = QString::fromUcs4(U"\U00010400");
    const QString deseretLower = QString::fromUcs4(U"\U00010428");
    const QString quadraticText(200000, QLatin1Char('a'));
    const QString quadraticPattern = QLatin1Char('b') + QString(100000, QLatin1Char('a'));
    const struct {
        const char* Name;
        QString Text;
        QString Pattern;
        qsizetype From;
        TScriptCase Case;
        qsizetype Expected;
    } kCases[] = {
        {"empty pattern", QStringLiteral("abc"), QString(), 1, TScriptCase::Sensitive, 1},
        {"empty pattern at the end", QStringLiteral("abc"), QString(), 3, TScriptCase::Sensitive, 3},
        {"empty pattern past the end", QStringLiteral("abc"), QString(), 4, TScriptCase::Sensitive, -1},
        {"start before the text", QStringLiteral("abc"), QStringLiteral("a"), -1, TScriptCase::Sensitive, -1},
        {"start at the end", QStringLiteral("abc"), QStringLiteral("c"), 3, TScriptCase::Sensitive, -1},
        {"the whole text", QStringLiteral("abc"), QStringLiteral("abc"), 0, TScriptCase::Sensitive, 0},
        {"one letter too long", QStringLiteral("abc"), QStringLiteral("abcd"), 0, TScriptCase::Sensitive, -1},
        {"the last place", QStringLiteral("xxabc"), QStringLiteral("abc"), 2, TScriptCase::Sensitive, 2},
        {"one past the last place", QStringLiteral("xxabc"), QStringLiteral("abc"), 3, TScriptCase::Sensitive,
         -1},
        {"periodic", QStringLiteral("abababab"), QStringLiteral("abab"), 1, TScriptCase::Sensitive, 2},
        {"periodic, found late", QStringLiteral("aaaaaaab"), QStringLiteral("aaab"), 0,
         TScriptCase::Sensitive, 4},
        {"quadratic for a naive search", quadraticText, quadraticPattern, 0, TScriptCase::Sensitive, -1},
        {"quadratic, at the end", quadraticText + QLatin1Char('b') + QString(100000, QLatin1Char('a')),
         quadraticPattern, 0, TScriptCase::Sensitive, 200000},
        {"quadratic, folded", quadraticText, quadraticPattern.toUpper(), 0, TScriptCase::Folded, -1},
        {"ASCII only", QStringLiteral("\u00E9A"), QStringLiteral("\u00C9a"), 0, TScriptCase::AsciiUpper, -1},
        {"ASCII letters", QStringLiteral("xAbC"), QStringLiteral("abc"), 0, TScriptCase::AsciiUpper, 1},
        {"beyond 16 bits, folded", QStringLiteral("x") + deseretUpper, deseretLower, 0, TScriptCase::Folded,
         1},
        {"beyond 16 bits, sensitive", QStringLiteral("x") + deseretUpper, deseretLower, 0,
         TScriptCase::Sensitive, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ScriptIndexOf(c.Text, c.Pattern, c.From, c.Case, nullptr), c.Expected);
    }
}

// The steps of a search (the units it compares, preparing the pattern and going through the text)
// stay within a small multiple of the text's and the pattern's lengths on the texts that make a
// plain search quadratic: whole matches of the pattern's right part that fail on its left, partial
// matches that break before the pattern's end (in the periodic and the other kind of pattern), in
// each letter-case rule, and a short pattern over a long text. At four times the size, a count that
// grows with the square takes sixteen times the steps. A search that shifts by one place where it may
// shift further still finds what it should, so only its steps show it.
TEST(ScriptText, TheSearchTakesStepsLinearInItsTexts) {
    constexpr qint64 kStepsPerUnit = 3;
    const auto repeated = [](const QString& aPiece, qsizetype aLength) {
        return aPiece.repeated((aLength + aPiece.size() - 1) / aPiece.size()).left(aLength);
    };
    const struct {
        const char* Name;
        std::function<QString(qsizetype)> Text;
        std::function<QString(qsizetype)> Pattern;
        TScriptCase Case;
    } kCases[] = {
        {"the right part matches, the left does not",
         [](qsizetype n) { return QString(2 * n, QLatin1Char('a')); },
         [](qsizetype n) { return QLatin1Char('b') + QString(n, QLatin1Char('a')); }, TScriptCase::Sensitive},
        {"the right part matches, the left does not, folded",
         [](qsizetype n) { return QString(2 * n, QLatin1Char('a')); },
         [](qsizetype n) { return QLatin1Char('B') + QString(n, QLatin1Char('A')); }, TScriptCase::Folded},
        {"the right part matches, the left does not, ASCII letters",
         [](qsizetype n) { return QString(2 * n, QLatin1Char('a')); },
         [](qsizetype n) { return QLatin1Char('B') + QString(n, QLatin1Char('A')); },
         TScriptCase::AsciiUpper},
        {"the right part breaks before its end",
         [&](qsizetype n) { return repeated(QString(n / 2, QLatin1Char('a')) + QLatin1Char('c'), 2 * n); },
         [](qsizetype n) { return QLatin1Char('b') + QString(n, QLatin1Char('a')); }, TScriptCase::Sensitive},
        {"the right part breaks before its end, folded",
         [&](qsizetype n) { return repeated(QString(n / 2, QLatin1Char('a')) + QLatin1Char('c'), 2 * n); },
         [](qsizetype n) { return QLatin1Char('B') + QString(n, QLatin1Char('A')); }, TScriptCase::Folded},
        {"a periodic pattern breaks before its end",
         [&](qsizetype n) { return repeated(QString(n - 1, QLatin1Char('a')) + QLatin1Char('b'), 2 * n); },
         [](qsizetype n) { return QString(n, QLatin1Char('a')); }, TScriptCase::Sensitive},
        {"a periodic pattern breaks before its end, folded",
         [&](qsizetype n) { return repeated(QString(n - 1, QLatin1Char('a')) + QLatin1Char('b'), 2 * n); },
         [](qsizetype n) { return QString(n, QLatin1Char('A')); }, TScriptCase::Folded},
        {"a short pattern over a long text", [](qsizetype n) { return QString(2 * n, QLatin1Char('a')); },
         [](qsizetype) { return QStringLiteral("ab"); }, TScriptCase::Sensitive},
        {"a short pattern over a long text, folded",
         [](qsizetype n) { return QString(2 * n, QLatin1Char('a')); },
         [](qsizetype) { return QStringLiteral("AB"); }, TScriptCase::Folded},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        qint64 smallSteps = 0;
        for (const qsizetype n : {qsizetype(2000), qsizetype(8000)}) {
            const QString text = c.Text(n);
            const QString pattern = c.Pattern(n);
            qint64 steps = 0;
            const TScriptTextSearch search(pattern, c.Case, nullptr, &steps);
            EXPECT_EQ(search.IndexIn(text, 0, &steps), -1);
            std::printf("%s, %lld units: %lld steps\n", c.Name,
                        static_cast<long long>(text.size() + pattern.size()), static_cast<long long>(steps));
            EXPECT_GT(steps, 0);
            EXPECT_LE(steps, kStepsPerUnit * (text.size() + pattern.size())) << n << " as the size";
            if (smallSteps == 0) {
                smallSteps = steps;
            } else {
                EXPECT_LE(steps, 5 * smallSteps) << "four times the size";
            }
        }
    }
}

// The comparisons give what the copies they replace gave: QString::compare for the sensitive one,
// upper-cased ASCII letters for CompareText (so "_" sorts after the letters), folding for
// AnsiSameText; a difference at the edge of the pieces the sensitive one compares in counts.
TEST(ScriptText, ComparisonsOrderAsTheOldCopiesDid) {
    const QString piece(65536, QLatin1Char('a'));
    const struct {
        QString Left;
        QString Right;
    } kPairs[] = {
        {QString(), QString()},
        {QString(), QStringLiteral("a")},
        {QStringLiteral("abc"), QStringLiteral("abcd")},
        {QStringLiteral("abc"), QStringLiteral("ABC")},
        {QStringLiteral("_"), QStringLiteral("a")},
        {QStringLiteral("_"), QStringLiteral("A")},
        {QStringLiteral("\u00E9"), QStringLiteral("\u00C9")},
        {QStringLiteral("\u03A3"), QStringLiteral("\u03C2")},
        {QStringLiteral("\uFFFF"), QString::fromUcs4(U"\U00010000")},
        {piece + QLatin1Char('a'), piece + QLatin1Char('b')},
        {piece.left(65535) + QLatin1Char('b'), piece},
        {piece, piece + QLatin1Char('A')},
    };
    const auto sign = [](int aValue) { return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0); };
    const auto upper = [](QString aText) {
        for (QChar& c : aText) {
            c = AsciiUpper(c);
        }
        return aText;
    };
    for (const auto& pair : kPairs) {
        for (const bool swapped : {false, true}) {
            const QString& left = swapped ? pair.Right : pair.Left;
            const QString& right = swapped ? pair.Left : pair.Right;
            SCOPED_TRACE((left.left(8) + QStringLiteral(" / ") + right.left(8)).toStdString());
            EXPECT_EQ(ScriptCompareTexts(left, right, TScriptCase::Sensitive, nullptr),
                      sign(left.compare(right)));
            EXPECT_EQ(ScriptCompareTexts(left, right, TScriptCase::AsciiUpper, nullptr),
                      sign(upper(left).compare(upper(right))));
            EXPECT_EQ(ScriptSameTexts(left, right, TScriptCase::AsciiUpper, nullptr),
                      upper(left) == upper(right));
            EXPECT_EQ(ScriptSameTexts(left, right, TScriptCase::Folded, nullptr),
                      left.compare(right, Qt::CaseInsensitive) == 0);
            EXPECT_EQ(ScriptStartsWith(left, right, TScriptCase::Folded, nullptr),
                      left.startsWith(right, Qt::CaseInsensitive));
            EXPECT_EQ(ScriptEndsWith(left, right, TScriptCase::Folded, nullptr),
                      left.endsWith(right, Qt::CaseInsensitive));
        }
    }
}

// The order of AnsiCompareStr, AnsiCompareText and the sorted lists is QCollator's, through the
// collator's own call for short texts and through the stoppable one for long texts (each text of a
// pair repeated past the length that takes it).
TEST(ScriptText, TheCollationIsQCollators) {
    const QStringList texts = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("A"),
        QStringLiteral("b"),
        QStringLiteral("B"),
        QStringLiteral("ab"),
        QStringLiteral("a-b"),
        QStringLiteral("a b"),
        QStringLiteral("10"),
        QStringLiteral("9"),
        QStringLiteral("\u00E9"),
        QStringLiteral("e"),
        QStringLiteral("E"),
        QStringLiteral("\u00C9"),
        QStringLiteral("\u00E6"),
        QStringLiteral("ae"),
        QStringLiteral("\u03B1"),
        QStringLiteral("\u0391"),
        QStringLiteral("\u4E00"),
        QStringLiteral("e\u0301"),
        QString::fromUcs4(U"\U00010400"),
    };
    TScriptRun run(EmptyProgram());
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
        collator.setCaseSensitivity(sensitivity);
        const auto sign = [](int aValue) { return aValue < 0 ? -1 : (aValue > 0 ? 1 : 0); };
        for (const QString& left : texts) {
            for (const QString& right : texts) {
                SCOPED_TRACE((left + QStringLiteral(" / ") + right).toStdString() +
                             (sensitivity == Qt::CaseSensitive ? " sensitive" : " insensitive"));
                EXPECT_EQ(sign(ScriptCollate(left, right, sensitivity, &run)),
                          sign(collator.compare(left, right)));
                const QString longLeft = left.repeated(20000);
                const QString longRight = right.repeated(20000) + left;
                EXPECT_EQ(sign(ScriptCollate(longLeft, longRight, sensitivity, &run)),
                          sign(collator.compare(longLeft, longRight)));
            }
        }
    }
}

// A stop asked before a long search, comparison or collation ends it there (the checks run within
// the call, not only after it), and so does a text builder's growth.
TEST(ScriptText, ALongCallMeetsAStopAskedBeforeIt) {
    const QString text(1 << 20, QLatin1Char('a'));
    const QString other = text.left(text.size() - 1) + QLatin1Char('b');
    const QString greek(1 << 16, QChar(0x3B1));
    const QString greekUpper(1 << 16, QChar(0x391));
    const struct {
        const char* Name;
        std::function<void(TScriptRun&)> Call;
    } kCases[] = {
        {"search", [&](TScriptRun& aRun) { ScriptIndexOf(text, other, 0, TScriptCase::Sensitive, &aRun); }},
        {"folded search",
         [&](TScriptRun& aRun) { ScriptIndexOf(text, other, 0, TScriptCase::Folded, &aRun); }},
        {"comparison",
         [&](TScriptRun& aRun) { ScriptCompareTexts(text, other, TScriptCase::Sensitive, &aRun); }},
        {"ASCII comparison",
         [&](TScriptRun& aRun) { ScriptCompareTexts(text, other, TScriptCase::AsciiUpper, &aRun); }},
        {"collation",
         [&](TScriptRun& aRun) { ScriptCollate(greek, greekUpper, Qt::CaseInsensitive, &aRun); }},
        {"builder",
         [&](TScriptRun& aRun) {
             TScriptTextBuilder builder(&aRun, 0);
             for (int i = 0; i < 4; ++i) {
                 builder.Append(text);
             }
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Name);
        TScriptRun run(EmptyProgram());
        run.SetStopCheck([] { return true; });
        EXPECT_THROW(c.Call(run), EScriptAborted);
    }
}

// A builder counts its growth before it happens: asked for more than the limit of a string it
// refuses before it makes anything; up to the limit it takes the room (reserved, not yet written).
TEST(ScriptText, ABuilderRefusesToGrowPastTheLimitOfAString) {
    EXPECT_THROW(TScriptTextBuilder(nullptr, kScriptMaxStringLength + 1), EScriptError);
    TScriptTextBuilder builder(nullptr, kScriptMaxStringLength);
    builder.Append(QStringLiteral("ab"));
    builder.Append(QLatin1Char('c'));
    EXPECT_EQ(builder.Take(), QStringLiteral("abc"));
    EXPECT_EQ(builder.Size(), 0);
}
