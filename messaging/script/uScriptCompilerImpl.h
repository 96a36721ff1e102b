// The compiler behind ScriptCompile: one class whose parts live in units of their own, along the
// steps of the compile: scopes and declarations (uScriptCompiler.cpp), statements
// (uScriptCompileStatements.cpp), expressions (uScriptCompileExpressions.cpp), calls and intrinsics
// (uScriptCompileCalls.cpp) and type checking (uScriptCompileTypes.cpp). Used by those units only.
#pragma once

#include "uScriptAst.h"
#include "uScriptCode.h"
#include "uScriptEnvironment.h"
#include "uScriptIntrinsics.h"
#include "uScriptStack.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TScriptCompiler final : public TScriptTypeResolver {
    struct TSymbol {
        enum class TKind { Const, Type, Global, Local, RefParam, Routine };
        TKind Kind = TKind::Const;
        const TScriptType* Type = nullptr;
        TVariant Value;
        int Slot = -1;
        TCodeRoutine* Routine = nullptr;
        bool ReadOnly = false;
    };

    struct TLookup {
        enum class TKind { None, Symbol, HostRoutine, HostConst, Type, Intrinsic };
        TKind Kind = TKind::None;
        const TSymbol* Symbol = nullptr;
        const TScriptHostRoutineInfo* Host = nullptr;
        const TScriptConstantInfo* Const = nullptr;
        const TScriptType* Type = nullptr;
        TIntrinsic Intrinsic = TIntrinsic::None;
    };

    // Ends the compile with the messages so far: too many of them, or no stack left.
    struct TCompileStopped {};

    struct TRoutineContext {
        TCodeRoutine* Code = nullptr;
        int LoopDepth = 0;
        QSet<QString> LoopVars;
    };

    static constexpr size_t kMaxMessages = 30;

public:
    explicit TScriptCompiler(TScriptEnvironmentPtr aEnvironment)
        : fEnv(std::move(aEnvironment))
        , fConstRun(nullptr) {}

    // Every failure comes out as EScriptCompileError: a fault of the compiler itself too, as a
    // message at the place it had reached.
    std::shared_ptr<const TScriptProgram> Compile(const QString& aSource);

    // ---- TScriptTypeResolver ----

    const TScriptType* LookupType(const QString& aName) override;
    std::optional<std::pair<TVariant, const TScriptType*>> ConstantOf(const TAstExpr& aExpr) override;
    void Error(const TScriptPos& aPos, const QString& aText) override;
    void DeclareEnumValue(const QString& aName, const TScriptPos& aPos, const TScriptType* aType,
                          qint64 aOrdinal) override;
    TScriptTypeTable& Table() override { return fProgram->Types; }

private:
    TScriptEnvironmentPtr fEnv;
    std::shared_ptr<TScriptProgram> fProgram;
    std::vector<TScriptMessage> fMessages;
    std::vector<QHash<QString, TSymbol>> fScopes;
    TRoutineContext* fRoutine = nullptr;
    std::vector<TCodeStmtPtr> fLocalInits;
    TScriptRun fConstRun;
    // From where the compile starts: expressions and statements are compiled by recursion.
    TScriptStackLimit fStack;
    // The last expression or statement the compile entered: where an internal fault is reported.
    TScriptPos fLastPos;

    std::shared_ptr<const TScriptProgram> CompileChecked(const QString& aSource);
    // Reports a fault of the compiler (a foreign exception) as a compile message, and logs it.
    void InternalError(const TScriptPos& aPos, const QString& aWhat);

    // Ends the compile with "Stack overflow" at aPos once the stack has grown past its budget.
    void CheckStack(const TScriptPos& aPos);

    // ---- scopes ----

    void Declare(const QString& aName, const TSymbol& aSymbol, const TScriptPos& aPos);
    TLookup Lookup(const QString& aName) const;
    int AddGlobal(const QString& aName, const TScriptType* aType, bool aHost);
    int NewSlot(const TScriptType* aType);
    TCodeExprPtr ErrorExpr(const TScriptPos& aPos) { return MakeConst(TVariant(), B().Error, aPos); }

    // ---- declarations ----

    void Declaration(const TAstDecl& aDecl);
    TCodeExprPtr Initializer(const TAstExpr& aValue, const TScriptType* aType);
    TScriptSignature Signature(const TAstRoutineHeader& aHeader);
    void DeclareRoutine(const TAstRoutine& aRoutine,
                        std::vector<std::pair<const TAstRoutine*, TCodeRoutine*>>& aBodies);
    void CompileRoutineBody(const TAstRoutine& aRoutine, TCodeRoutine& aCode);

    // ---- statements ----

    TCodeStmtPtr Block(const std::vector<TAstStmtPtr>& aBody, const TScriptPos& aPos);
    TCodeExprPtr Condition(const TAstExpr& aExpr);
    TCodeStmtPtr LoopBody(const TAstStmt& aBody);
    TCodeStmtPtr Statement(const TAstStmt& aStmt);
    const TSymbol* RootSymbol(const TAstExpr& aExpr) const;
    bool IsLoopVariable(const TAstExpr& aExpr) const;
    TCodeExprPtr Target(const TAstExpr& aExpr);
    TCodeStmtPtr Assignment(const TAstStmt& aStmt);
    TCodeStmtPtr CallStatement(const TAstStmt& aStmt);
    TCodeStmtPtr FlowStatement(TIntrinsic aKind, const TAstExpr& aExpr, const TScriptPos& aPos);
    TCodeStmtPtr ForStatement(const TAstStmt& aStmt);
    std::optional<TVariant> CaseLabel(const TAstExpr& aLabel, const TScriptType* aType);
    TCodeStmtPtr CaseStatement(const TAstStmt& aStmt);
    TCodeStmtPtr TryExcept(const TAstStmt& aStmt);
    bool IsReadOnly(const TAstExpr& aExpr) const;

    // ---- type checking and conversions ----

    static const TScriptBuiltinTypes& B() { return ScriptTypes(); }
    static bool SameType(const TScriptType* a, const TScriptType* b);
    static bool OrdinalsCompatible(const TScriptType* a, const TScriptType* b);
    static bool SetsCompatible(const TScriptType* a, const TScriptType* b);
    static bool IsClassLike(const TScriptType* aType);
    TCodeExprPtr MaybeCopy(TCodeExprPtr aExpr, const TScriptType* aType, bool aCopy);
    TCodeExprPtr Fold(TCodeExprPtr aExpr);
    TCodeExprPtr Incompatible(const TCodeExprPtr& aExpr, const TScriptType* aTarget, const TScriptPos& aPos);
    TCodeExprPtr Convert(TCodeExprPtr aExpr, const TScriptType* aTarget, const TScriptPos& aPos,
                         bool aCopy = true);
    TCodeExprPtr ToFloat(TCodeExprPtr aExpr);
    static const TScriptType* IntResult(const TScriptType* a, const TScriptType* b);

    // ---- expressions ----

    TCodeExprPtr Expr(const TAstExpr& aExpr, const TScriptType* aExpected = nullptr);
    TCodeExprPtr RawExpr(const TAstExpr& aExpr, const TScriptType* aExpected);
    TCodeExprPtr NameExpr(const TAstExpr& aExpr);
    TCodeExprPtr IndexExpr(const TAstExpr& aExpr);
    TCodeExprPtr ArrayCtor(const TAstExpr& aExpr, const TScriptType* aType);
    TCodeExprPtr SetCtor(const TAstExpr& aExpr, const TScriptType* aExpected);
    TCodeExprPtr UnaryExpr(const TAstExpr& aExpr);
    TCodeExprPtr BinaryExpr(const TAstExpr& aExpr);
    TCodeExprPtr Comparison(const TAstExpr& aExpr, TCodeExprPtr aLeft, TCodeExprPtr aRight);

    // ---- calls and intrinsics ----

    std::vector<TCodeExprPtr> Args(const TScriptSignature& aSignature, const std::vector<TAstExprPtr>* aArgs,
                                   const TScriptPos& aPos);
    std::vector<TCodeExprPtr> ParamArgs(const std::vector<TScriptParamInfo>& aParams,
                                        const std::vector<TAstExprPtr>* aArgs, const TScriptPos& aPos);
    TCodeExprPtr VarArg(const TAstExpr& aArg, const TScriptType* aType);
    const TScriptType* ClassTypeOf(const TAstExpr& aExpr);
    TCodeExprPtr CallExpr(const TAstExpr& aExpr);
    TCodeExprPtr TypeCast(const TScriptType* aType, const TAstExpr& aExpr);
    TCodeExprPtr MemberExpr(const TAstExpr& aExpr, const std::vector<TAstExprPtr>* aArgs);
    TCodeExprPtr MemberOf(TCodeExprPtr aObject, const TAstExpr& aExpr, const std::vector<TAstExprPtr>* aArgs);
    TCodeExprPtr Intrinsic(TIntrinsic aKind, const std::vector<TAstExprPtr>* aArgs, const TScriptPos& aPos);
};
