// The one regular-expression class every parser of the program matches text with: a pattern, a
// subject and options, a Match / MatchAgain loop, and ReplaceAll with a per-match hook.
// Positions and lengths count the subject's QString code units and are 1-based.
// \w, \d and \s match ASCII only.
#pragma once

#include "uExceptions.h"

#include <QFlags>
#include <QRegularExpression>
#include <QString>
#include <any>
#include <functional>

enum TVRegExOption : unsigned {
    preCaseLess = 1u << 0,
    preMultiLine = 1u << 1,
    preSingleLine = 1u << 2, // the dot matches line breaks too
    preExtended = 1u << 3,
    preAnchored = 1u << 4, // a match must begin where the search begins
    preUnGreedy = 1u << 5,
    preNoAutoCapture = 1u << 6,
};
Q_DECLARE_FLAGS(TVRegExOptions, TVRegExOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVRegExOptions)

class ERegExError : public Exception {
public:
    using Exception::Exception;
};

class TVRegEx {
public:
    // Called for each match of ReplaceAll with the computed replacement, which it may change.
    // GetSubExpression and the MatchedExpression properties describe that match meanwhile.
    using TOnReplace = std::function<void(TVRegEx& Sender, QString& ReplaceWith)>;

    TVRegEx() = default;
    explicit TVRegEx(TVRegExOptions aOptions);
    TVRegEx(const QString& aRegEx, TVRegExOptions aOptions);

    TVRegExOptions Options() const { return fOptions; }
    void SetOptions(TVRegExOptions aOptions);

    const QString& RegEx() const { return fPattern; }
    void SetRegEx(const QString& aRegEx);

    // After ReplaceAll the subject reads back as the replaced text. Lone surrogate code units,
    // which are not text and would make every match fail, are held as U+FFFD.
    const QString& Subject() const { return fSubject; }
    void SetSubject(const QString& aSubject);

    // 1-based position from which MatchAgain continues.
    int Start() const { return fStart; }
    void SetStart(int aStart);

    const QString& Replacement() const { return fReplacement; }
    void SetReplacement(const QString& aReplacement);

    const TOnReplace& OnReplace() const { return fOnReplace; }
    void SetOnReplace(TOnReplace aOnReplace) { fOnReplace = std::move(aOnReplace); }

    // Free for the caller.
    std::any& Tag() { return fTag; }
    const std::any& Tag() const { return fTag; }
    void SetTag(std::any aTag) { fTag = std::move(aTag); }

    // Searches the whole subject from its beginning. Raises ERegExError for an invalid pattern.
    bool Match();
    // Searches from Start. Every success moves Start to the end of the match, or one character
    // further when the match was empty, so a Match/MatchAgain loop always ends.
    bool MatchAgain();
    // Replaces every match by Replacement with its back-references filled in:
    // \N, $N (one or two digits), ${N}, \{N}, ${name}, \{name}, \0, $0 and $& (the whole match),
    // $` and $' (the text before and after the match), $_ (the whole subject), \\ and $$.
    // True when at least one match was replaced. An exception from OnReplace ends it unchanged.
    bool ReplaceAll();

    bool FoundMatch() const { return fMatch.hasMatch(); }
    QString MatchedExpression() const { return GetSubExpression(0); }
    int MatchedExpressionOffset() const { return GetSubExpressionOffset(0); }
    int MatchedExpressionLength() const;

    // Number of capture groups of the pattern (0 before a match).
    int SubExpressionCount() const;
    // Text of group N of the last match; empty for a group that did not take part or does not exist.
    QString GetSubExpression(int N) const;
    // 1-based offset of group N of the last match; 0 when the group did not take part or does not exist.
    int GetSubExpressionOffset(int N) const;
    int GetSubExpressionLength(int N) const;

private:
    void Compile();
    bool MatchFrom(qsizetype aOffset);
    QString ComputeReplacement() const;
    qsizetype NextCharacter(qsizetype aOffset) const;

    TVRegExOptions fOptions;
    QString fPattern;
    QString fSubject;
    QString fReplacement;
    int fStart = 1;
    bool fCompiled = false;
    QRegularExpression fRegEx;
    QRegularExpressionMatch fMatch;
    TOnReplace fOnReplace;
    std::any fTag;
};
