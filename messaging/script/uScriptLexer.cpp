/*
 * Turns script source into a vector of tokens in one pass. TLexer walks the text keeping an
 * offset, a line number and the offset where that line starts. On each step it skips blanks and
 * the three comment forms, then reads one word, number, string literal or symbol. Every token
 * records where it starts, and the vector always ends with an Eof token placed after the last
 * blank or comment. A lexical error throws EScriptCompileError at once, so no partial list is
 * returned. TokenDisplay and TokenKindDisplay turn tokens back into the wording of compile
 * messages, using the same keyword list.
 */
#include "uScriptLexer.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct TKeyword {
    const char* Name;
    TTok Kind;
};

// Lower-case spellings of every keyword: KeywordTable looks words up by them, and TokenKindDisplay
// searches the list backwards from a kind to its name.
constexpr TKeyword kKeywords[] = {
    {"and", TTok::KwAnd},
    {"array", TTok::KwArray},
    {"as", TTok::KwAs},
    {"begin", TTok::KwBegin},
    {"case", TTok::KwCase},
    {"const", TTok::KwConst},
    {"div", TTok::KwDiv},
    {"do", TTok::KwDo},
    {"downto", TTok::KwDownto},
    {"else", TTok::KwElse},
    {"end", TTok::KwEnd},
    {"except", TTok::KwExcept},
    {"finally", TTok::KwFinally},
    {"for", TTok::KwFor},
    {"function", TTok::KwFunction},
    {"goto", TTok::KwGoto},
    {"if", TTok::KwIf},
    {"in", TTok::KwIn},
    {"is", TTok::KwIs},
    {"label", TTok::KwLabel},
    {"mod", TTok::KwMod},
    {"nil", TTok::KwNil},
    {"not", TTok::KwNot},
    {"of", TTok::KwOf},
    {"or", TTok::KwOr},
    {"procedure", TTok::KwProcedure},
    {"program", TTok::KwProgram},
    {"raise", TTok::KwRaise},
    {"record", TTok::KwRecord},
    {"repeat", TTok::KwRepeat},
    {"set", TTok::KwSet},
    {"shl", TTok::KwShl},
    {"shr", TTok::KwShr},
    {"then", TTok::KwThen},
    {"to", TTok::KwTo},
    {"try", TTok::KwTry},
    {"type", TTok::KwType},
    {"until", TTok::KwUntil},
    {"uses", TTok::KwUses},
    {"var", TTok::KwVar},
    {"while", TTok::KwWhile},
    {"with", TTok::KwWith},
    {"xor", TTok::KwXor},
};

// Built on first use by a function-local static and shared by every lexer; its keys are lower
// case, so callers lower a word before looking it up.
const QHash<QString, TTok>& KeywordTable() {
    static const QHash<QString, TTok> table = [] {
        QHash<QString, TTok> result;
        for (const TKeyword& keyword : kKeywords) {
            result.insert(QString::fromLatin1(keyword.Name), keyword.Kind);
        }
        return result;
    }();
    return table;
}

// Only ASCII letters and '_' start a word: a letter such as 'é' fails here and ReadToken then
// rejects it as an illegal character.
bool IsIdentStart(QChar c) {
    return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter());
}

// Digits may continue a word but never start one, so '2x' lexes as the number 2 followed by the
// word x.
bool IsIdentPart(QChar c) {
    return IsIdentStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

bool IsDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsHexDigit(QChar c) {
    return IsDigit(c) || (c.unicode() >= 'a' && c.unicode() <= 'f') ||
           (c.unicode() >= 'A' && c.unicode() <= 'F');
}

// Holds a reference to the source, not a copy, so the text must outlive the lexer; ScriptTokenize
// keeps it alive for the whole Run.
class TLexer {
public:
    explicit TLexer(const QString& aSource)
        : fSrc(aSource) {}

    // Each pass skips blanks first, so a token's Pos is the place of its first character; once
    // only blanks or comments remain, the Eof token takes the position after them and ends the
    // list.
    std::vector<TToken> Run() {
        std::vector<TToken> tokens;
        for (;;) {
            SkipBlanksAndComments();
            TToken token;
            token.Pos = Here();
            if (fPos >= fSrc.size()) {
                tokens.push_back(token);
                return tokens;
            }
            ReadToken(token);
            tokens.push_back(std::move(token));
        }
    }

private:
    const QString& fSrc;
    qsizetype fPos = 0;
    // Counts from 1 and advances only on '\n'; a lone '\r' is skipped as a blank but starts no new
    // line.
    int fLine = 1;
    // Offset of the first character of the current line; Here subtracts it from fPos to get the
    // column.
    qsizetype fLineStart = 0;

    // Columns and offsets past the range of int (a source of gigabytes) stay at its end.
    TScriptPos Here() const {
        // Example: at offset 10 on a line that starts at offset 7, the column is 10 - 7 + 1 = 4
        // and the offset stays 10.
        constexpr qsizetype kMost = std::numeric_limits<int>::max() - 1;
        return TScriptPos{fLine, int(std::min(fPos - fLineStart, kMost)) + 1, int(std::min(fPos, kMost))};
    }
    // Past the end this gives a null QChar, which matches no digit, quote or symbol tested below,
    // so the scanning loops stop there without their own size checks.
    QChar At(qsizetype aOffset = 0) const {
        return fPos + aOffset < fSrc.size() ? fSrc.at(fPos + aOffset) : QChar();
    }

    // Callers keep fPos inside the text; the line bookkeeping lives here, so every consumed
    // character, even inside comments and strings, keeps Here correct.
    void Advance() {
        if (fSrc.at(fPos) == QLatin1Char('\n')) {
            ++fLine;
            fLineStart = fPos + 1;
        }
        ++fPos;
    }

    [[noreturn]] void Fail(const TScriptPos& aPos, const QString& aText) const {
        throw EScriptCompileError({TScriptMessage{aPos, aText}});
    }

    // Loops until a character that can start a token. U+FEFF, the byte order mark, counts as a
    // blank, so one at the start of a file is skipped. Comments do not nest: '{ a { b }' ends at
    // the first '}'.
    void SkipBlanksAndComments() {
        while (fPos < fSrc.size()) {
            const QChar c = At();
            if (c.isSpace() || c == QChar(0xFEFF)) {
                Advance();
            } else if (c == QLatin1Char('/') && At(1) == QLatin1Char('/')) {
                // A line comment stops before its newline, which the next pass skips as a blank.
                while (fPos < fSrc.size() && At() != QLatin1Char('\n')) {
                    Advance();
                }
            } else if (c == QLatin1Char('{')) {
                // An unterminated comment is reported where it began, not at the end of the text.
                const TScriptPos start = Here();
                while (fPos < fSrc.size() && At() != QLatin1Char('}')) {
                    Advance();
                }
                if (fPos >= fSrc.size()) {
                    Fail(start, QStringLiteral("Unterminated comment"));
                }
                Advance();
            } else if (c == QLatin1Char('(') && At(1) == QLatin1Char('*')) {
                const TScriptPos start = Here();
                // Both opening characters are consumed before the search for the closer starts, so
                // '(*)' does not close itself and the comment runs on to a later '*)'.
                Advance();
                Advance();
                while (fPos < fSrc.size() && !(At() == QLatin1Char('*') && At(1) == QLatin1Char(')'))) {
                    Advance();
                }
                if (fPos >= fSrc.size()) {
                    Fail(start, QStringLiteral("Unterminated comment"));
                }
                Advance();
                Advance();
            } else {
                return;
            }
        }
    }

    void ReadToken(TToken& aToken) {
        const QChar c = At();
        const qsizetype start = fPos;
        // Text keeps the word as written and only the lookup is lower-cased, so 'Begin' and
        // 'BEGIN' both give KwBegin.
        if (IsIdentStart(c)) {
            while (fPos < fSrc.size() && IsIdentPart(At())) {
                Advance();
            }
            aToken.Text = fSrc.mid(start, fPos - start);
            aToken.Kind = KeywordTable().value(aToken.Text.toLower(), TTok::Ident);
            return;
        }
        // '$' starts a number only when a hex digit follows it; a bare '$' reaches the symbol
        // switch and is rejected as illegal.
        if (IsDigit(c) || (c == QLatin1Char('$') && IsHexDigit(At(1)))) {
            ReadNumber(aToken);
            return;
        }
        // A string literal may begin with a quote or with '#', since both forms join into one
        // literal.
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) {
            ReadString(aToken);
            return;
        }
        // The first character is consumed before the switch, so 'two' looks at the character after
        // it.
        Advance();
        // Takes the two-character token when the next character is aNext, else the one-character
        // token, consuming the second character only in the first case.
        const auto two = [&](QChar aNext, TTok aTwo, TTok aOne) {
            if (At() == aNext) {
                Advance();
                aToken.Kind = aTwo;
            } else {
                aToken.Kind = aOne;
            }
        };
        switch (c.unicode()) {
        case '+':
            aToken.Kind = TTok::Plus;
            break;
        case '-':
            aToken.Kind = TTok::Minus;
            break;
        case '*':
            aToken.Kind = TTok::Star;
            break;
        case '/':
            aToken.Kind = TTok::Slash;
            break;
        case '=':
            aToken.Kind = TTok::Equal;
            break;
        case '<':
            // '<' has two possible followers, '>' for '<>' and '=' for '<=', so the first is
            // tested by hand before 'two' handles the second.
            if (At() == QLatin1Char('>')) {
                Advance();
                aToken.Kind = TTok::NotEqual;
            } else {
                two(QLatin1Char('='), TTok::LessEqual, TTok::Less);
            }
            break;
        case '>':
            two(QLatin1Char('='), TTok::GreaterEqual, TTok::Greater);
            break;
        case ':':
            two(QLatin1Char('='), TTok::Assign, TTok::Colon);
            break;
        case ';':
            aToken.Kind = TTok::Semicolon;
            break;
        case ',':
            aToken.Kind = TTok::Comma;
            break;
        case '.':
            // '..' is taken before '.'; since ReadNumber also refuses '1.' as a float unless a
            // digit follows the dot, '1..5' lexes as Int, DotDot, Int.
            two(QLatin1Char('.'), TTok::DotDot, TTok::Dot);
            break;
        case '(':
            aToken.Kind = TTok::LParen;
            break;
        case ')':
            aToken.Kind = TTok::RParen;
            break;
        case '[':
            aToken.Kind = TTok::LBracket;
            break;
        case ']':
            aToken.Kind = TTok::RBracket;
            break;
        default:
            // The message shows the character itself and its code in upper-case hex.
            Fail(aToken.Pos, QStringLiteral("Illegal character in input file: '%1' (#$%2)")
                                 .arg(c)
                                 .arg(QString::number(c.unicode(), 16).toUpper()));
        }
        // Text holds the one or two characters consumed, for use in messages.
        aToken.Text = fSrc.mid(start, fPos - start);
    }

    void ReadNumber(TToken& aToken) {
        const qsizetype start = fPos;
        if (At() == QLatin1Char('$')) {
            Advance();
            quint64 value = 0;
            bool overflow = false;
            // The overflow test runs before each shift: once the value is above the largest
            // quint64 shifted right by 4, another digit would push bits out. Sixteen hex digits
            // always fit and a seventeenth significant one fails, while leading zeros never count
            // because the value stays small.
            while (fPos < fSrc.size() && IsHexDigit(At())) {
                // The digit's value comes from a base-16 parse of its one-character string.
                const int digit = QString(At()).toInt(nullptr, 16);
                overflow = overflow || value > (std::numeric_limits<quint64>::max() >> 4);
                value = (value << 4) | quint64(digit);
                Advance();
            }
            if (overflow) {
                Fail(aToken.Pos, QStringLiteral("Integer constant too large"));
            }
            aToken.Kind = TTok::Int;
            aToken.IntValue = qint64(value);
            aToken.Text = fSrc.mid(start, fPos - start);
            return;
        }
        // At() is null past the end, so these decimal loops need no size checks.
        while (IsDigit(At())) {
            Advance();
        }
        bool isFloat = false;
        // A dot is a decimal point only when a digit follows it, which leaves '1..5' to lex as a
        // range.
        if (At() == QLatin1Char('.') && IsDigit(At(1))) {
            isFloat = true;
            Advance();
            while (IsDigit(At())) {
                Advance();
            }
        }
        // An exponent needs a digit right after 'e' or after its sign; in '2e' or '2e+' the number
        // stops before the 'e', which then starts a word.
        if ((At() == QLatin1Char('e') || At() == QLatin1Char('E')) &&
            (IsDigit(At(1)) ||
             ((At(1) == QLatin1Char('+') || At(1) == QLatin1Char('-')) && IsDigit(At(2))))) {
            isFloat = true;
            Advance();
            if (At() == QLatin1Char('+') || At() == QLatin1Char('-')) {
                Advance();
            }
            while (IsDigit(At())) {
                Advance();
            }
        }
        aToken.Text = fSrc.mid(start, fPos - start);
        if (isFloat) {
            aToken.Kind = TTok::Float;
            aToken.FloatValue = aToken.Text.toDouble();
            return;
        }
        bool ok = false;
        // A minus sign is its own token, so only digits reach this parse; any constant above
        // 9223372036854775807 fails toLongLong and is reported as too large.
        aToken.IntValue = aToken.Text.toLongLong(&ok);
        if (!ok) {
            Fail(aToken.Pos, QStringLiteral("Integer constant too large"));
        }
        aToken.Kind = TTok::Int;
    }

    // Reads quoted parts and '#' character codes written back to back, such as 'a'#13'b', into one
    // StringValue; the literal ends at the first character that is neither a quote nor '#'.
    void ReadString(TToken& aToken) {
        const qsizetype start = fPos;
        QString value;
        for (;;) {
            if (At() == QLatin1Char('\'')) {
                Advance();
                for (;;) {
                    // A quoted part must close on its own line: a line break or the end of the
                    // text inside it is an error.
                    if (fPos >= fSrc.size() || At() == QLatin1Char('\n') || At() == QLatin1Char('\r')) {
                        Fail(aToken.Pos, QStringLiteral("Unterminated string"));
                    }
                    if (At() == QLatin1Char('\'')) {
                        // Two quotes in a row stand for one quote character, so 'it''s' reads as
                        // it's, and '' alone is an empty part.
                        if (At(1) == QLatin1Char('\'')) {
                            value += QLatin1Char('\'');
                            Advance();
                            Advance();
                            continue;
                        }
                        Advance();
                        break;
                    }
                    value += At();
                    Advance();
                }
            } else if (At() == QLatin1Char('#')) {
                const TScriptPos charPos = Here();
                Advance();
                // Wide enough for ten decimal digits, so no code wraps into a valid one.
                quint64 code = 0;
                int digits = 0;
                // '#$' takes at most 8 hex digits and '#' at most 10 decimal ones; any further
                // digits are left for the next token.
                if (At() == QLatin1Char('$')) {
                    Advance();
                    while (IsHexDigit(At()) && digits < 8) {
                        code = code * 16 + quint64(QString(At()).toInt(nullptr, 16));
                        Advance();
                        ++digits;
                    }
                } else {
                    while (IsDigit(At()) && digits < 10) {
                        code = code * 10 + quint64(At().unicode() - '0');
                        Advance();
                        ++digits;
                    }
                }
                // A '#' with no digits, or a code above 0x10FFFF (the last Unicode code point), is
                // rejected at the place of the '#'.
                if (digits == 0 || code > 0x10FFFF) {
                    Fail(charPos, QStringLiteral("Invalid character constant"));
                }
                // Codes above 0xFFFF need two UTF-16 units, so they go through fromUcs4, which
                // writes a surrogate pair.
                if (code > 0xFFFF) {
                    const char32_t point = char32_t(code);
                    value += QString::fromUcs4(&point, 1);
                } else {
                    value += QChar(char16_t(code));
                }
            } else {
                break;
            }
        }
        aToken.Kind = TTok::String;
        aToken.StringValue = value;
        aToken.Text = fSrc.mid(start, fPos - start);
    }
};

} // namespace

// Symbols and literal kinds have fixed names; any other kind is searched for in kKeywords and
// shown upper-cased in quotes, so KwBegin reads 'BEGIN'. A kind found nowhere gives 'token'.
QString TokenKindDisplay(TTok aKind) {
    switch (aKind) {
    case TTok::Eof:
        return QStringLiteral("end of file");
    case TTok::Ident:
        return QStringLiteral("identifier");
    case TTok::Int:
    case TTok::Float:
        return QStringLiteral("number");
    case TTok::String:
        return QStringLiteral("string constant");
    case TTok::Plus:
        return QStringLiteral("'+'");
    case TTok::Minus:
        return QStringLiteral("'-'");
    case TTok::Star:
        return QStringLiteral("'*'");
    case TTok::Slash:
        return QStringLiteral("'/'");
    case TTok::Equal:
        return QStringLiteral("'='");
    case TTok::NotEqual:
        return QStringLiteral("'<>'");
    case TTok::Less:
        return QStringLiteral("'<'");
    case TTok::LessEqual:
        return QStringLiteral("'<='");
    case TTok::Greater:
        return QStringLiteral("'>'");
    case TTok::GreaterEqual:
        return QStringLiteral("'>='");
    case TTok::Assign:
        return QStringLiteral("':='");
    case TTok::Colon:
        return QStringLiteral("':'");
    case TTok::Semicolon:
        return QStringLiteral("';'");
    case TTok::Comma:
        return QStringLiteral("','");
    case TTok::Dot:
        return QStringLiteral("'.'");
    case TTok::DotDot:
        return QStringLiteral("'..'");
    case TTok::LParen:
        return QStringLiteral("'('");
    case TTok::RParen:
        return QStringLiteral("')'");
    case TTok::LBracket:
        return QStringLiteral("'['");
    case TTok::RBracket:
        return QStringLiteral("']'");
    default:
        break;
    }
    for (const TKeyword& keyword : kKeywords) {
        if (keyword.Kind == aKind) {
            return QStringLiteral("'%1'").arg(QString::fromLatin1(keyword.Name).toUpper());
        }
    }
    return QStringLiteral("token");
}

// Unlike TokenKindDisplay, this shows the spelling of words and numbers, such as identifier 'Foo'
// or '42', but never the contents of a string.
QString TokenDisplay(const TToken& aToken) {
    switch (aToken.Kind) {
    case TTok::Ident:
        return QStringLiteral("identifier '%1'").arg(aToken.Text);
    case TTok::Int:
    case TTok::Float:
        return QStringLiteral("'%1'").arg(aToken.Text);
    case TTok::String:
        return QStringLiteral("string constant");
    default:
        return TokenKindDisplay(aToken.Kind);
    }
}

// Lexes the whole text at once into one vector; the temporary lexer refers to aSource only during
// this call.
std::vector<TToken> ScriptTokenize(const QString& aSource) {
    return TLexer(aSource).Run();
}
