// The syntax tree the parser builds from a script or a host declaration text: names as written,
// nothing resolved. The compiler checks it and turns it into executable code.
#pragma once

#include "uScriptErrors.h"
#include "uScriptLexer.h"

#include <QString>
#include <memory>
#include <vector>

struct TAstType;
struct TAstExpr;
struct TAstStmt;
struct TAstRoutine;
using TAstTypePtr = std::shared_ptr<TAstType>; // shared: "var a, b: T" gives both names one type
using TAstExprPtr = std::unique_ptr<TAstExpr>;
using TAstStmtPtr = std::unique_ptr<TAstStmt>;

enum class TAstTypeKind { Named, Enum, Subrange, Set, StaticArray, DynArray, ArrayOfConst, Record };

struct TAstField {
    QString Name;
    TScriptPos Pos;
    TAstTypePtr Type;
};

struct TAstType {
    TAstTypeKind Kind = TAstTypeKind::Named;
    TScriptPos Pos;
    QString Name;                                          // Named
    std::vector<std::pair<QString, TScriptPos>> EnumNames; // Enum
    TAstExprPtr Low;                                       // Subrange
    TAstExprPtr High;
    std::vector<TAstTypePtr> Dimensions; // StaticArray: one index type per dimension
    TAstTypePtr Element;                 // Set base; array element
    std::vector<TAstField> Fields;       // Record
};

enum class TAstExprKind {
    IntLit,
    FloatLit,
    StrLit,
    Nil,
    Name,
    Member,   // Left.Name
    Index,    // Left[Args]
    Call,     // Left(Args)
    Unary,    // Op Left
    Binary,   // Left Op Right
    SetCtor,  // [Args]; an element may be a Range
    Range,    // Left..Right, inside set constructors and case labels
    ArrayLit, // (a, b, c) in the value of a typed constant or an initialised variable
};

struct TAstExpr {
    TAstExprKind Kind = TAstExprKind::Nil;
    TScriptPos Pos;
    QString Name;
    qint64 IntValue = 0;
    double FloatValue = 0;
    QString StrValue;
    TTok Op = TTok::Eof;
    TAstExprPtr Left;
    TAstExprPtr Right;
    std::vector<TAstExprPtr> Args;
};

enum class TAstStmtKind {
    Empty,
    Compound,
    Assign,
    Call,
    If,
    While,
    Repeat,
    For,
    Case,
    TryExcept,
    TryFinally,
    Raise
};

struct TAstCaseBranch {
    std::vector<TAstExprPtr> Labels;
    TAstStmtPtr Body;
};

// "on E: EConvertError do ..." (VarName may be empty: "on EConvertError do ...").
struct TAstHandler {
    TScriptPos Pos;
    QString VarName;
    QString ClassName;
    TAstStmtPtr Body;
};

struct TAstStmt {
    TAstStmtKind Kind = TAstStmtKind::Empty;
    TScriptPos Pos;
    TAstExprPtr Target; // Assign target; For variable
    TAstExprPtr Value;  // Assign value; Call; For start; Case selector; Raise
    TAstExprPtr Cond;   // If, While, Repeat; For end
    bool Downto = false;
    std::vector<TAstStmtPtr> Body;        // Compound, Repeat, the try block
    TAstStmtPtr Then;                     // If; the loop body of While and For
    TAstStmtPtr Else;                     // If
    std::vector<TAstCaseBranch> Branches; // Case
    bool HasElse = false;                 // Case else, or the else of "on" handlers
    std::vector<TAstStmtPtr> ElseBody;
    std::vector<TAstHandler> Handlers; // TryExcept with "on" handlers
    std::vector<TAstStmtPtr> Handler;  // TryExcept without "on": the except block; TryFinally: finally
};

enum class TParamMode { Value, Const, Var, Out };

struct TAstParam {
    QString Name;
    TScriptPos Pos;
    TParamMode Mode = TParamMode::Value;
    TAstTypePtr Type;
    std::shared_ptr<TAstExpr> Default;
};

struct TAstRoutineHeader {
    QString Name;
    TScriptPos Pos;
    bool IsFunction = false;
    bool IsConstructor = false;
    std::vector<TAstParam> Params;
    TAstTypePtr Result;
};

// "property Values[const Name: string]: string; default;"
struct TAstPropertyHeader {
    QString Name;
    TScriptPos Pos;
    std::vector<TAstParam> Params;
    TAstTypePtr Type;
    bool IsDefault = false;
};

enum class TAstDeclKind { Const, Type, Var, Routine };

struct TAstDecl {
    TAstDeclKind Kind = TAstDeclKind::Var;
    QString Name;
    TScriptPos Pos;
    TAstTypePtr Type;                     // Type, Var, typed Const
    std::shared_ptr<TAstExpr> Value;      // Const value; Var initial value
    std::shared_ptr<TAstRoutine> Routine; // Routine
};

struct TAstRoutine {
    TAstRoutineHeader Header;
    bool Forward = false;
    std::vector<TAstDecl> Decls; // local constants, types and variables
    TAstStmtPtr Body;            // a Compound
};

struct TAstProgram {
    std::vector<TAstDecl> Decls;
    TAstStmtPtr Main; // a Compound
};
