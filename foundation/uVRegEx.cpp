#include "uVRegEx.h"

#include <QHash>
#include <QPair>
#include <algorithm>
#include <mutex>

namespace {

QRegularExpression::PatternOptions PatternOptionsOf(TVRegExOptions aOptions) {
    QRegularExpression::PatternOptions result = QRegularExpression::NoPatternOption;
    if (aOptions & preCaseLess) {
        result |= QRegularExpression::CaseInsensitiveOption;
    }
    if (aOptions & preMultiLine) {
        result |= QRegularExpression::MultilineOption;
    }
    if (aOptions & preSingleLine) {
        result |= QRegularExpression::DotMatchesEverythingOption;
    }
    if (aOptions & preExtended) {
        result |= QRegularExpression::ExtendedPatternSyntaxOption;
    }
    if (aOptions & preUnGreedy) {
        result |= QRegularExpression::InvertedGreedinessOption;
    }
    if (aOptions & preNoAutoCapture) {
        result |= QRegularExpression::DontCaptureOption;
    }
    // Without UseUnicodePropertiesOption \w, \d and \s stay ASCII, as every pattern expects.
    return result;
}

// Lone surrogates are not text; PCRE refuses a subject holding one, which would make every match
// fail silently. U+FFFD keeps the length, so positions stay the same.
QString WithoutLoneSurrogates(const QString& aText) {
    QString result = aText;
    const qsizetype size = result.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < size && result.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            result[i] = QChar::ReplacementCharacter;
        }
    }
    return result;
}

// Compiled patterns by pattern and options. Parsers make a TVRegEx per call with a fixed pattern;
// compiling and optimizing it each time cost far more than the match. Copies of a compiled
// QRegularExpression share it and may match from several threads at once. Bounded, as some
// patterns are built from data.
QRegularExpression CompiledPattern(const QString& aPattern, QRegularExpression::PatternOptions aOptions) {
    constexpr qsizetype kMaxCached = 512;
    struct TCache {
        std::mutex Mutex;
        QHash<QPair<QString, int>, QRegularExpression> Items;
    };
    static TCache cache;
    const QPair<QString, int> key(aPattern, int(aOptions));
    {
        const std::lock_guard lock(cache.Mutex);
        const auto known = cache.Items.constFind(key);
        if (known != cache.Items.constEnd()) {
            return known.value();
        }
    }
    QRegularExpression regex(aPattern, aOptions);
    regex.optimize();
    if (regex.isValid()) {
        const std::lock_guard lock(cache.Mutex);
        if (cache.Items.size() >= kMaxCached) {
            cache.Items.clear();
        }
        cache.Items.insert(key, regex);
    }
    return regex;
}

// The subject is made valid UTF-16 once, when it is set (lone surrogates become U+FFFD) and every
// start offset lies on a character boundary, so PCRE2 need not check the whole subject again on each
// call: that check made a Match/MatchAgain loop quadratic in the subject's length.
QRegularExpression::MatchOptions MatchOptionsOf(TVRegExOptions aOptions) {
    QRegularExpression::MatchOptions result = QRegularExpression::DontCheckSubjectStringMatchOption;
    if (aOptions & preAnchored) {
        result |= QRegularExpression::AnchorAtOffsetMatchOption;
    }
    return result;
}

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

TVRegEx::TVRegEx(TVRegExOptions aOptions)
    : fOptions(aOptions) {}

TVRegEx::TVRegEx(const QString& aRegEx, TVRegExOptions aOptions)
    : fOptions(aOptions)
    , fPattern(aRegEx) {}

void TVRegEx::SetOptions(TVRegExOptions aOptions) {
    fOptions = aOptions;
    fCompiled = false;
}

void TVRegEx::SetRegEx(const QString& aRegEx) {
    fPattern = aRegEx;
    fCompiled = false;
}

void TVRegEx::SetSubject(const QString& aSubject) {
    fSubject = WithoutLoneSurrogates(aSubject);
    fStart = 1;
    fMatch = QRegularExpressionMatch();
}

void TVRegEx::SetStart(int aStart) {
    qsizetype offset = std::max(aStart, 1) - 1;
    // Never begin between the two halves of one character.
    if (offset > 0 && offset < fSubject.size() && fSubject.at(offset).isLowSurrogate() &&
        fSubject.at(offset - 1).isHighSurrogate()) {
        ++offset;
    }
    fStart = int(offset + 1);
}

void TVRegEx::SetReplacement(const QString& aReplacement) {
    fReplacement = aReplacement;
}

void TVRegEx::Compile() {
    if (fCompiled) {
        return;
    }
    fRegEx = CompiledPattern(fPattern, PatternOptionsOf(fOptions));
    if (!fRegEx.isValid()) {
        throw ERegExError(QStringLiteral("Invalid regular expression \"%1\": %2 at offset %3")
                              .arg(fPattern, fRegEx.errorString())
                              .arg(fRegEx.patternErrorOffset()));
    }
    fCompiled = true;
}

qsizetype TVRegEx::NextCharacter(qsizetype aOffset) const {
    if (aOffset + 1 < fSubject.size() && fSubject.at(aOffset).isHighSurrogate() &&
        fSubject.at(aOffset + 1).isLowSurrogate()) {
        return aOffset + 2;
    }
    return aOffset + 1;
}

bool TVRegEx::MatchFrom(qsizetype aOffset) {
    Compile();
    fMatch = QRegularExpressionMatch();
    if (aOffset > fSubject.size()) {
        return false;
    }
    const auto matchOptions = MatchOptionsOf(fOptions);
    QRegularExpressionMatch match =
        fRegEx.match(fSubject, aOffset, QRegularExpression::NormalMatch, matchOptions);
    if (!match.hasMatch()) {
        return false;
    }
    fMatch = std::move(match);
    const qsizetype end = fMatch.capturedEnd(0);
    fStart = int((fMatch.capturedLength(0) == 0 ? NextCharacter(end) : end) + 1);
    return true;
}

bool TVRegEx::Match() {
    return MatchFrom(0);
}

bool TVRegEx::MatchAgain() {
    return MatchFrom(qsizetype(fStart) - 1);
}

bool TVRegEx::ReplaceAll() {
    Compile();
    const QString subject = fSubject;
    const auto matchOptions = MatchOptionsOf(fOptions);
    QString result;
    qsizetype copied = 0;
    qsizetype offset = 0;
    bool replaced = false;
    while (offset <= subject.size()) {
        QRegularExpressionMatch match =
            fRegEx.match(subject, offset, QRegularExpression::NormalMatch, matchOptions);
        if (!match.hasMatch()) {
            break;
        }
        fMatch = std::move(match);
        replaced = true;
        const qsizetype start = std::max(fMatch.capturedStart(0), copied);
        result += QStringView(subject).mid(copied, start - copied);
        QString replaceWith = ComputeReplacement();
        if (fOnReplace) {
            fOnReplace(*this, replaceWith);
        }
        result += replaceWith;
        copied = std::max(fMatch.capturedEnd(0), copied);
        offset = fMatch.capturedLength(0) == 0 ? NextCharacter(copied) : copied;
    }
    fMatch = QRegularExpressionMatch();
    if (replaced) {
        result += QStringView(subject).mid(copied);
        fSubject = WithoutLoneSurrogates(result);
        fStart = 1;
    }
    return replaced;
}

QString TVRegEx::ComputeReplacement() const {
    const QString& t = fReplacement;
    const qsizetype size = t.size();
    const int groups = SubExpressionCount();
    QString out;
    out.reserve(size);

    // Reads a group number of one or two digits at aPos; two only when that group exists.
    auto readNumber = [&](qsizetype& aPos) {
        int number = t.at(aPos).digitValue();
        ++aPos;
        if (aPos < size && IsAsciiDigit(t.at(aPos))) {
            const int twoDigits = number * 10 + t.at(aPos).digitValue();
            if (twoDigits <= groups) {
                number = twoDigits;
                ++aPos;
            }
        }
        return number;
    };
    // Reads "{N}" or "{name}" at aPos (pointing at the brace); false when there is no closing brace.
    auto readBraced = [&](qsizetype& aPos, QString& aText) {
        const qsizetype close = t.indexOf(QLatin1Char('}'), aPos + 1);
        if (close < 0) {
            return false;
        }
        const QString key = t.mid(aPos + 1, close - aPos - 1);
        bool isNumber = false;
        const int number = key.toInt(&isNumber);
        aText = isNumber ? GetSubExpression(number) : fMatch.captured(key);
        aPos = close + 1;
        return true;
    };

    qsizetype i = 0;
    while (i < size) {
        const QChar c = t.at(i);
        if ((c != QLatin1Char('\\') && c != QLatin1Char('$')) || i + 1 >= size) {
            out += c;
            ++i;
            continue;
        }
        const QChar n = t.at(i + 1);
        qsizetype pos = i + 1;
        QString braced;
        if (IsAsciiDigit(n)) {
            out += GetSubExpression(readNumber(pos));
            i = pos;
        } else if (n == QLatin1Char('{') && readBraced(pos, braced)) {
            out += braced;
            i = pos;
        } else if (n == c) { // "\\" and "$$"
            out += c;
            i += 2;
        } else if (c == QLatin1Char('$') && n == QLatin1Char('&')) {
            out += GetSubExpression(0);
            i += 2;
        } else if (c == QLatin1Char('$') && n == QLatin1Char('`')) {
            out += fSubject.left(fMatch.capturedStart(0));
            i += 2;
        } else if (c == QLatin1Char('$') && n == QLatin1Char('\'')) {
            out += fSubject.mid(fMatch.capturedEnd(0));
            i += 2;
        } else if (c == QLatin1Char('$') && n == QLatin1Char('_')) {
            out += fSubject;
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

int TVRegEx::MatchedExpressionLength() const {
    return GetSubExpressionLength(0);
}

int TVRegEx::SubExpressionCount() const {
    if (!fCompiled) {
        return 0;
    }
    return std::max(fRegEx.captureCount(), 0);
}

QString TVRegEx::GetSubExpression(int N) const {
    if (N < 0 || !fMatch.hasMatch()) {
        return QString();
    }
    return fMatch.captured(N);
}

int TVRegEx::GetSubExpressionOffset(int N) const {
    if (N < 0 || !fMatch.hasMatch()) {
        return 0;
    }
    const qsizetype start = fMatch.capturedStart(N);
    return start < 0 ? 0 : int(start + 1);
}

int TVRegEx::GetSubExpressionLength(int N) const {
    if (N < 0 || !fMatch.hasMatch()) {
        return 0;
    }
    return int(std::max<qsizetype>(fMatch.capturedLength(N), 0));
}
