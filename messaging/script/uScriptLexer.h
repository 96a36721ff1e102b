// Splits a script into tokens: case-insensitive words and keywords, numbers ("$" hexadecimal),
// string literals with "''" and "#13"/"#$0D" characters, operators, and the three comment forms
// ("//", "{ }", "(* *)"; "{$...}" directives are skipped like comments).
#pragma once

#include "uScriptErrors.h"

#include <QString>
#include <vector>

enum class TTok {
    Eof,
    Ident,
    Int,
    Float,
    String,
    // symbols
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Assign,
    Colon,
    Semicolon,
    Comma,
    Dot,
    DotDot,
    LParen,
    RParen,
    LBracket,
    RBracket,
    // keywords
    KwAnd,
    KwArray,
    KwAs,
    KwBegin,
    KwCase,
    KwConst,
    KwDiv,
    KwDo,
    KwDownto,
    KwElse,
    KwEnd,
    KwExcept,
    KwFinally,
    KwFor,
    KwFunction,
    KwGoto,
    KwIf,
    KwIn,
    KwIs,
    KwLabel,
    KwMod,
    KwNil,
    KwNot,
    KwOf,
    KwOr,
    KwProcedure,
    KwProgram,
    KwRaise,
    KwRecord,
    KwRepeat,
    KwSet,
    KwShl,
    KwShr,
    KwThen,
    KwTo,
    KwTry,
    KwType,
    KwUntil,
    KwUses,
    KwVar,
    KwWhile,
    KwWith,
    KwXor,
};

struct TToken {
    TTok Kind = TTok::Eof;
    TScriptPos Pos;
    QString Text;        // as written (identifiers keep their spelling)
    QString StringValue; // string literals
    qint64 IntValue = 0;
    double FloatValue = 0;
};

// How a token is shown in messages: "';'", "'END'", "identifier", "end of file".
QString TokenDisplay(const TToken& aToken);
QString TokenKindDisplay(TTok aKind);

// Tokenizes the whole source; a lexical error raises EScriptCompileError with its position.
std::vector<TToken> ScriptTokenize(const QString& aSource);
