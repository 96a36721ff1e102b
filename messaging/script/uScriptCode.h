// Executable code: the checked tree the compiler makes from a script and the evaluator walks. Every
// name is resolved to a slot, a routine or a host callback, and every operation is chosen for its
// operand types, so running a script looks nothing up by name. A compiled program never changes and
// may be run by several runs at once.
#pragma once

#include "uScriptObjects.h"
#include "uScriptRuntime.h"
#include "uScriptTypes.h"

#include <QHash>
#include <memory>
#include <vector>

class TScriptEnvironment;
struct TScriptHostRoutineInfo;
struct TCodeRoutine;

enum class EFlow { Normal, Break, Continue, Exit };

// The variables of one routine call: Values holds value parameters, locals and Result; Refs points
// at the storage of var and out arguments.
struct TFrame {
    TScriptRun& Run;
    const TCodeRoutine* Routine;
    TVariant* Values;
    TVariant** Refs;
    // While a call binds its var arguments: the arrays and records that hold them, kept alive until
    // the call returns, so resizing or replacing one meanwhile cannot leave a dangling argument.
    std::vector<TScriptValuesPtr>* KeepAlive = nullptr;
};

class TCodeExpr {
public:
    TScriptPos Pos;
    const TScriptType* Type = nullptr;
    bool IsConstant = false;    // made of constants only: the compiler may evaluate it
    bool IsCall = false;        // a routine or method call, which may stand as a statement
    bool IsAddressable = false; // Ref gives its storage (var arguments, writes into elements)
    bool IsAssignable = false;  // Store works
    bool IsProperty = false;    // a property: assignable through its object even from a const parameter

    virtual ~TCodeExpr() = default;
    virtual TVariant Eval(TFrame& aFrame) const = 0;
    virtual TVariant* Ref(TFrame& aFrame) const;
    virtual void Store(TFrame& aFrame, TVariant aValue) const;
};
using TCodeExprPtr = std::unique_ptr<TCodeExpr>;

class TCodeStmt {
public:
    TScriptPos Pos;
    virtual ~TCodeStmt() = default;
    virtual EFlow Exec(TFrame& aFrame) const = 0;
};
using TCodeStmtPtr = std::unique_ptr<TCodeStmt>;

// Runs a statement; an error without a position gets the statement's.
EFlow ExecStatement(const TCodeStmt& aStmt, TFrame& aFrame);
// Gives an error the position and routine of aPos in aFrame unless it has one.
void PlaceError(EScriptError& aError, const TScriptPos& aPos, const TFrame& aFrame);

struct TCodeRoutine {
    QString Name;
    int Index = 0; // 0 the main block, then script routines in declaration order
    TScriptPos Pos;
    TScriptSignature Signature;
    std::vector<const TScriptType*> SlotTypes; // Values slots: value parameters first
    int RefCount = 0;                          // Refs slots: var and out parameters
    std::vector<int> ParamSlots;               // per parameter: its Values or Refs slot
    int ResultSlot = -1;
    bool HasBody = false;
    TCodeStmtPtr Body;
    // What one call's variables take, their records and static arrays included: reserved from the
    // run's budget before each call makes them.
    qint64 FrameBytes = 0;

    void ComputeFrameBytes();
};

class TScriptProgram {
public:
    struct TGlobal {
        QString Name;
        const TScriptType* Type = nullptr;
        bool Host = false;
    };

    std::shared_ptr<const TScriptEnvironment> Environment;
    TScriptTypeTable Types; // the script's own types
    std::vector<std::unique_ptr<TCodeRoutine>> Routines;
    std::vector<TGlobal> Globals;
    std::vector<std::pair<int, TCodeExprPtr>> GlobalInits; // initialised variables and typed constants

    int FindGlobal(const QString& aName) const; // -1 when there is none
    const TCodeRoutine& Main() const { return *Routines.front(); }
};

// ---- expressions ----

TCodeExprPtr MakeConst(const TVariant& aValue, const TScriptType* aType, const TScriptPos& aPos);
TCodeExprPtr MakeLocal(int aSlot, const TScriptType* aType, const TScriptPos& aPos);
TCodeExprPtr MakeRefParam(int aSlot, const TScriptType* aType, const TScriptPos& aPos);
TCodeExprPtr MakeGlobal(int aSlot, const TScriptType* aType, const TScriptPos& aPos);
TCodeExprPtr MakeField(TCodeExprPtr aRecord, int aIndex, const TScriptType* aType, const TScriptPos& aPos);
// aLow is the array's first index; aDynamic arrays start at 0 and have no fixed length.
TCodeExprPtr MakeElement(TCodeExprPtr aArray, TCodeExprPtr aIndex, qint64 aLow, const TScriptType* aType,
                         const TScriptPos& aPos);
TCodeExprPtr MakeCharOfString(TCodeExprPtr aString, TCodeExprPtr aIndex, const TScriptPos& aPos);

enum class TIntOp { Add, Subtract, Multiply, Div, Mod, And, Or, Xor, Shl, Shr };
enum class TFloatOp { Add, Subtract, Multiply, Divide };
enum class TBoolOp { And, Or, Xor };
enum class TCompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };
enum class TCompareMode { Integer, Float, String, Boolean, Variant, Object, Set };
enum class TSetOp { Union, Difference, Intersection };
enum class TUnaryOp { IntNegate, FloatNegate, BoolNot, IntNot, VarNegate, VarNot };

TCodeExprPtr MakeIntOp(TIntOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptType* aType,
                       const TScriptPos& aPos);
TCodeExprPtr MakeFloatOp(TFloatOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptPos& aPos);
TCodeExprPtr MakeConcat(TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptPos& aPos);
TCodeExprPtr MakeBoolOp(TBoolOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptPos& aPos);
TCodeExprPtr MakeCompare(TCompareOp aOp, TCompareMode aMode, TCodeExprPtr aLeft, TCodeExprPtr aRight,
                         const TScriptPos& aPos);
TCodeExprPtr MakeVarOp(TVarOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptPos& aPos);
TCodeExprPtr MakeSetOp(TSetOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptType* aType,
                       const TScriptPos& aPos);
TCodeExprPtr MakeIn(TCodeExprPtr aElement, TCodeExprPtr aSet, const TScriptPos& aPos);
TCodeExprPtr MakeUnary(TUnaryOp aOp, TCodeExprPtr aOperand, const TScriptType* aType, const TScriptPos& aPos);

enum class TConvert {
    IntToFloat,
    WrapInt,  // to the width of the target integer type
    VarToInt, // then wrapped to the target type
    VarToFloat,
    VarToString,
    VarToChar,
    VarToBool,
    OrdToChar, // Char(65)
    OrdToInt,  // Integer('A'), Ord of an enumeration or Boolean, then wrapped
    OrdToBool, // Boolean(1)
    OrdToEnum, // TColor(1)
};
TCodeExprPtr MakeConvert(TConvert aKind, TCodeExprPtr aOperand, const TScriptType* aType);
// A copy of a record or static array value, so the target shares nothing with the source.
TCodeExprPtr MakeCopy(TCodeExprPtr aOperand);
// The same value seen as another type with the same representation (string(aChar), Variant(aInt)).
TCodeExprPtr MakeRetype(TCodeExprPtr aOperand, const TScriptType* aType);
// aClass nil or an instance of it; anything else raises EInvalidCast (typecasts and "as").
TCodeExprPtr MakeClassCast(TCodeExprPtr aObject, const TScriptType* aClassType, const TScriptPos& aPos);
TCodeExprPtr MakeIs(TCodeExprPtr aObject, const TScriptClass* aClass, const TScriptPos& aPos);

// Set constructor: elements as (first, last-or-null) pairs of ordinal expressions.
TCodeExprPtr MakeSetCtor(std::vector<std::pair<TCodeExprPtr, TCodeExprPtr>> aElements,
                         const TScriptType* aType, const TScriptPos& aPos);
// "[a, b, c]" passed to an open array or array of const parameter.
TCodeExprPtr MakeArrayCtor(std::vector<TCodeExprPtr> aElements, const TScriptType* aType,
                           const TScriptPos& aPos);
// A fresh default value of a type (the empty record of an initialised record variable ...).
TCodeExprPtr MakeDefault(const TScriptType* aType, const TScriptPos& aPos);

TCodeExprPtr MakeScriptCall(const TCodeRoutine* aRoutine, std::vector<TCodeExprPtr> aArgs,
                            const TScriptPos& aPos);
TCodeExprPtr MakeHostCall(const TScriptHostRoutineInfo* aRoutine, std::vector<TCodeExprPtr> aArgs,
                          const TScriptPos& aPos);
// aNilIsNoOp: a call on nil does nothing (Free).
TCodeExprPtr MakeMethodCall(TCodeExprPtr aObject, const TScriptMethod* aMethod,
                            std::vector<TCodeExprPtr> aArgs, bool aNilIsNoOp, const TScriptPos& aPos);
TCodeExprPtr MakeConstruct(TScriptClassPtr aClass, const TScriptMethod* aConstructor,
                           std::vector<TCodeExprPtr> aArgs, const TScriptPos& aPos);
TCodeExprPtr MakeProperty(TCodeExprPtr aObject, const TScriptProperty* aProperty,
                          std::vector<TCodeExprPtr> aIndexes, const TScriptPos& aPos);

// The object behind an object value: nil and freed objects raise EAccessViolation.
TScriptObject& LiveObject(const TVariant& aValue);
// Ordinal value of an Integer, enumeration, Char (a one-character string) or Boolean value.
qint64 OrdinalOf(const TVariant& aValue);
// The value of ordinal aOrdinal in an ordinal type.
TVariant MakeOrdinal(const TScriptType* aType, qint64 aOrdinal);
// The class of an error, looked up in the program's environment; Exception when unknown.
const TScriptClass* ErrorClass(const TScriptProgram* aProgram, const EScriptError& aError);
// The exception object behind an error, made on first request.
TScriptObjectPtr ErrorObject(TScriptRun& aRun, EScriptError& aError);

// ---- statements ----

TCodeStmtPtr MakeAssign(TCodeExprPtr aTarget, TCodeExprPtr aValue, const TScriptPos& aPos);
TCodeStmtPtr MakeExprStmt(TCodeExprPtr aExpr, const TScriptPos& aPos);
TCodeStmtPtr MakeBlock(std::vector<TCodeStmtPtr> aBody, const TScriptPos& aPos);
TCodeStmtPtr MakeIf(TCodeExprPtr aCond, TCodeStmtPtr aThen, TCodeStmtPtr aElse, const TScriptPos& aPos);
TCodeStmtPtr MakeWhile(TCodeExprPtr aCond, TCodeStmtPtr aBody, const TScriptPos& aPos);
TCodeStmtPtr MakeRepeat(TCodeStmtPtr aBody, TCodeExprPtr aCond, const TScriptPos& aPos);
TCodeStmtPtr MakeFor(TCodeExprPtr aVariable, TCodeExprPtr aFrom, TCodeExprPtr aTo, bool aDownto,
                     TCodeStmtPtr aBody, const TScriptPos& aPos);

struct TCaseLabel {
    qint64 Low = 0;
    qint64 High = 0;
    QString Text; // string case
    int Branch = 0;
};
TCodeStmtPtr MakeCase(TCodeExprPtr aSelector, bool aStrings, std::vector<TCaseLabel> aLabels,
                      std::vector<TCodeStmtPtr> aBranches, TCodeStmtPtr aElse, const TScriptPos& aPos);

struct TExceptHandler {
    const TScriptClass* Class = nullptr; // nullptr: every exception
    int VarSlot = -1;                    // "on E: ..." gets the exception object in this Values slot
    TCodeStmtPtr Body;
};
TCodeStmtPtr MakeTryExcept(TCodeStmtPtr aBody, std::vector<TExceptHandler> aHandlers, const TScriptPos& aPos);
TCodeStmtPtr MakeTryFinally(TCodeStmtPtr aBody, TCodeStmtPtr aFinally, const TScriptPos& aPos);
// aObject null: re-raise the exception being handled.
TCodeStmtPtr MakeRaise(TCodeExprPtr aObject, const TScriptPos& aPos);
TCodeStmtPtr MakeFlow(EFlow aFlow, const TScriptPos& aPos); // Break, Continue, Exit
// Exit(value): stores the value into Result first.
TCodeStmtPtr MakeExitWith(TCodeExprPtr aResultTarget, TCodeExprPtr aValue, const TScriptPos& aPos);
