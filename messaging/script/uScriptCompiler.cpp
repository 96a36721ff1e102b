#include "uScriptCompiler.h"

#include "uScriptIntrinsics.h"
#include "uScriptParser.h"

#include <QSet>
#include <algorithm>

namespace {

const TScriptBuiltinTypes& B() {
    return ScriptTypes();
}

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

struct TTooManyErrors {};

struct TRoutineContext {
    TCodeRoutine* Code = nullptr;
    int LoopDepth = 0;
    QSet<QString> LoopVars;
};

constexpr size_t kMaxMessages = 30;

bool SameType(const TScriptType* a, const TScriptType* b) {
    if (a == b) {
        return true;
    }
    if (a->Kind != b->Kind) {
        return false;
    }
    switch (a->Kind) {
    case TTypeKind::Integer:
        return a->Bits == b->Bits && a->Signed == b->Signed;
    case TTypeKind::Float:
    case TTypeKind::String:
    case TTypeKind::Char:
    case TTypeKind::Boolean:
    case TTypeKind::Variant:
    case TTypeKind::ArrayOfConst:
        return true;
    case TTypeKind::Enum:
        return a->EnumNames == b->EnumNames;
    case TTypeKind::Set:
        return !a->Element || !b->Element || SameType(a->Element, b->Element);
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
        return SameType(a->Element, b->Element);
    case TTypeKind::StaticArray:
        return a->Low == b->Low && a->High == b->High && SameType(a->Element, b->Element);
    default:
        return false;
    }
}

// Ordinal types whose values mix: integers with integers, chars with chars, one enumeration.
bool OrdinalsCompatible(const TScriptType* a, const TScriptType* b) {
    if (a->Kind != b->Kind) {
        return false;
    }
    return a->Kind != TTypeKind::Enum || a->EnumNames == b->EnumNames;
}

bool SetsCompatible(const TScriptType* a, const TScriptType* b) {
    return a->Kind == TTypeKind::Set && b->Kind == TTypeKind::Set &&
           (!a->Element || !b->Element || OrdinalsCompatible(a->Element, b->Element));
}

bool IsClassLike(const TScriptType* aType) {
    return aType->Kind == TTypeKind::Class || aType->Kind == TTypeKind::Nil;
}

class TCompiler final : public TScriptTypeResolver {
public:
    explicit TCompiler(TScriptEnvironmentPtr aEnvironment)
        : fEnv(std::move(aEnvironment))
        , fConstRun(nullptr) {}

    std::shared_ptr<const TScriptProgram> Compile(const QString& aSource) {
        const TAstProgram ast = ScriptParseProgram(aSource);
        fProgram = std::make_shared<TScriptProgram>();
        fProgram->Environment = fEnv;
        auto main = std::make_unique<TCodeRoutine>();
        main->Name = QStringLiteral("main");
        main->HasBody = true;
        TCodeRoutine* mainCode = main.get();
        fProgram->Routines.push_back(std::move(main));
        fScopes.emplace_back();
        for (const TScriptHostVariable& variable : fEnv->Variables()) {
            TSymbol symbol;
            symbol.Kind = TSymbol::TKind::Global;
            symbol.Type = variable.Type;
            symbol.Slot = AddGlobal(variable.Name, variable.Type, true);
            fScopes.back().insert(variable.Name.toLower(), symbol);
        }
        try {
            std::vector<std::pair<const TAstRoutine*, TCodeRoutine*>> bodies;
            for (const TAstDecl& decl : ast.Decls) {
                if (decl.Kind == TAstDeclKind::Routine) {
                    DeclareRoutine(*decl.Routine, bodies);
                } else {
                    Declaration(decl);
                }
            }
            for (const auto& [routine, code] : bodies) {
                CompileRoutineBody(*routine, *code);
            }
            TRoutineContext context;
            context.Code = mainCode;
            fRoutine = &context;
            mainCode->Body = Block(ast.Main->Body, ast.Main->Pos);
            fRoutine = nullptr;
            for (const auto& routine : fProgram->Routines) {
                if (!routine->HasBody) {
                    Error(
                        routine->Pos,
                        QStringLiteral("Unsatisfied forward declaration: '%1'").arg(routine->Signature.Name));
                }
            }
        } catch (const TTooManyErrors&) {
        }
        if (!fMessages.empty()) {
            std::stable_sort(
                fMessages.begin(), fMessages.end(),
                [](const TScriptMessage& a, const TScriptMessage& b) { return a.Pos.Offset < b.Pos.Offset; });
            throw EScriptCompileError(fMessages);
        }
        return fProgram;
    }

    // ---- TScriptTypeResolver ----

    const TScriptType* LookupType(const QString& aName) override {
        const TLookup found = Lookup(aName);
        if (found.Kind == TLookup::TKind::Type) {
            return found.Type;
        }
        if (found.Kind == TLookup::TKind::Symbol && found.Symbol->Kind == TSymbol::TKind::Type) {
            return found.Symbol->Type;
        }
        return nullptr;
    }

    std::optional<std::pair<TVariant, const TScriptType*>> ConstantOf(const TAstExpr& aExpr) override {
        TCodeExprPtr expr = Expr(aExpr);
        if (expr->Type->Kind == TTypeKind::Error) {
            return std::nullopt;
        }
        if (!expr->IsConstant) {
            Error(aExpr.Pos, QStringLiteral("Constant expression expected"));
            return std::nullopt;
        }
        TFrame frame{fConstRun, nullptr, nullptr, nullptr};
        return std::make_pair(expr->Eval(frame), expr->Type);
    }

    void Error(const TScriptPos& aPos, const QString& aText) override {
        for (const TScriptMessage& message : fMessages) {
            if (message.Pos.Offset == aPos.Offset && message.Text == aText) {
                return;
            }
        }
        fMessages.push_back(TScriptMessage{aPos, aText});
        if (fMessages.size() >= kMaxMessages) {
            throw TTooManyErrors();
        }
    }

    void DeclareEnumValue(const QString& aName, const TScriptPos& aPos, const TScriptType* aType,
                          qint64 aOrdinal) override {
        TSymbol symbol;
        symbol.Kind = TSymbol::TKind::Const;
        symbol.Type = aType;
        symbol.Value = TVariant(aOrdinal);
        Declare(aName, symbol, aPos);
    }

    TScriptTypeTable& Table() override { return fProgram->Types; }

private:
    TScriptEnvironmentPtr fEnv;
    std::shared_ptr<TScriptProgram> fProgram;
    std::vector<TScriptMessage> fMessages;
    std::vector<QHash<QString, TSymbol>> fScopes;
    TRoutineContext* fRoutine = nullptr;
    std::vector<TCodeStmtPtr> fLocalInits;
    TScriptRun fConstRun;

    // ---- scopes ----

    void Declare(const QString& aName, const TSymbol& aSymbol, const TScriptPos& aPos) {
        QHash<QString, TSymbol>& scope = fScopes.back();
        const QString key = aName.toLower();
        if (scope.contains(key)) {
            Error(aPos, QStringLiteral("Duplicate identifier '%1'").arg(aName));
            return;
        }
        scope.insert(key, aSymbol);
    }

    TLookup Lookup(const QString& aName) const {
        TLookup result;
        const QString key = aName.toLower();
        for (auto scope = fScopes.rbegin(); scope != fScopes.rend(); ++scope) {
            const auto it = scope->constFind(key);
            if (it != scope->constEnd()) {
                result.Kind = TLookup::TKind::Symbol;
                result.Symbol = &*it;
                return result;
            }
        }
        if ((result.Const = fEnv->FindConstant(aName))) {
            result.Kind = TLookup::TKind::HostConst;
        } else if ((result.Host = fEnv->FindRoutine(aName))) {
            result.Kind = TLookup::TKind::HostRoutine;
        } else if ((result.Type = fEnv->FindType(aName))) {
            result.Kind = TLookup::TKind::Type;
        } else if ((result.Intrinsic = FindIntrinsic(aName)) != TIntrinsic::None) {
            result.Kind = TLookup::TKind::Intrinsic;
        }
        return result;
    }

    int AddGlobal(const QString& aName, const TScriptType* aType, bool aHost) {
        fProgram->Globals.push_back(TScriptProgram::TGlobal{aName, aType, aHost});
        return int(fProgram->Globals.size()) - 1;
    }

    int NewSlot(const TScriptType* aType) {
        fRoutine->Code->SlotTypes.push_back(aType);
        return int(fRoutine->Code->SlotTypes.size()) - 1;
    }

    TCodeExprPtr ErrorExpr(const TScriptPos& aPos) { return MakeConst(TVariant(), B().Error, aPos); }

    // ---- declarations ----

    void Declaration(const TAstDecl& aDecl) {
        switch (aDecl.Kind) {
        case TAstDeclKind::Const: {
            TSymbol symbol;
            symbol.Kind = TSymbol::TKind::Const;
            if (aDecl.Type) {
                symbol.Type = Resolve(*aDecl.Type);
                TCodeExprPtr value = Initializer(*aDecl.Value, symbol.Type);
                if (!value->IsConstant && value->Type->Kind != TTypeKind::Error) {
                    Error(aDecl.Value->Pos, QStringLiteral("Constant expression expected"));
                }
                TFrame frame{fConstRun, nullptr, nullptr, nullptr};
                if (value->IsConstant) {
                    symbol.Value = value->Eval(frame);
                }
            } else {
                const auto constant = ConstantOf(*aDecl.Value);
                symbol.Type = constant ? constant->second : B().Error;
                symbol.Value = constant ? constant->first : TVariant();
            }
            Declare(aDecl.Name, symbol, aDecl.Pos);
            break;
        }
        case TAstDeclKind::Type: {
            TSymbol symbol;
            symbol.Kind = TSymbol::TKind::Type;
            symbol.Type = Resolve(*aDecl.Type, aDecl.Name);
            Declare(aDecl.Name, symbol, aDecl.Pos);
            break;
        }
        case TAstDeclKind::Var: {
            TSymbol symbol;
            symbol.Type = Resolve(*aDecl.Type);
            if (!fRoutine) {
                symbol.Kind = TSymbol::TKind::Global;
                symbol.Slot = AddGlobal(aDecl.Name, symbol.Type, false);
                Declare(aDecl.Name, symbol, aDecl.Pos);
                if (aDecl.Value) {
                    // A copy, so no run changes the program's constant.
                    fProgram->GlobalInits.emplace_back(
                        symbol.Slot, MaybeCopy(Initializer(*aDecl.Value, symbol.Type), symbol.Type, true));
                }
            } else {
                symbol.Kind = TSymbol::TKind::Local;
                symbol.Slot = NewSlot(symbol.Type);
                Declare(aDecl.Name, symbol, aDecl.Pos);
                if (aDecl.Value) {
                    fLocalInits.push_back(MakeAssign(
                        MakeLocal(symbol.Slot, symbol.Type, aDecl.Pos),
                        MaybeCopy(Initializer(*aDecl.Value, symbol.Type), symbol.Type, true), aDecl.Pos));
                }
            }
            break;
        }
        case TAstDeclKind::Routine:
            break;
        }
    }

    // The value of an initialised variable or a typed constant; "(a, b)" fills an array.
    TCodeExprPtr Initializer(const TAstExpr& aValue, const TScriptType* aType) {
        if (aValue.Kind != TAstExprKind::ArrayLit) {
            return Convert(Expr(aValue, aType), aType, aValue.Pos);
        }
        if (aType->Kind != TTypeKind::StaticArray) {
            if (aType->Kind != TTypeKind::Error) {
                Error(aValue.Pos, QStringLiteral("Array constant for a type that is not a static array"));
            }
            return ErrorExpr(aValue.Pos);
        }
        if (qint64(aValue.Args.size()) != aType->High - aType->Low + 1) {
            Error(aValue.Pos, QStringLiteral("Number of elements (%1) differs from declaration (%2)")
                                  .arg(aValue.Args.size())
                                  .arg(aType->High - aType->Low + 1));
            return ErrorExpr(aValue.Pos);
        }
        std::vector<TCodeExprPtr> elements;
        for (const TAstExprPtr& element : aValue.Args) {
            elements.push_back(Initializer(*element, aType->Element));
        }
        return Fold(MakeArrayCtor(std::move(elements), aType, aValue.Pos));
    }

    TScriptSignature Signature(const TAstRoutineHeader& aHeader) {
        TScriptSignature signature;
        signature.Name = aHeader.Name;
        for (const TAstParam& param : aHeader.Params) {
            TScriptParamInfo info;
            info.Name = param.Name;
            info.Mode = param.Mode;
            if (param.Type->Kind == TAstTypeKind::DynArray) {
                TScriptType* open = Table().Make(TTypeKind::OpenArray, QString());
                open->Element = Resolve(*param.Type->Element);
                info.Type = open;
            } else {
                info.Type = Resolve(*param.Type);
            }
            if (param.Default) {
                if (info.ByRef()) {
                    Error(param.Pos,
                          QStringLiteral("Default values are only allowed for value and const parameters"));
                }
                TCodeExprPtr value = Convert(Expr(*param.Default, info.Type), info.Type, param.Default->Pos);
                if (!value->IsConstant) {
                    Error(param.Default->Pos, QStringLiteral("Constant expression expected"));
                } else {
                    TFrame frame{fConstRun, nullptr, nullptr, nullptr};
                    info.HasDefault = true;
                    info.Default = value->Eval(frame);
                }
            } else if (!signature.Params.empty() && signature.Params.back().HasDefault) {
                Error(param.Pos, QStringLiteral("Parameters after one with a default value need one too"));
            }
            signature.Params.push_back(std::move(info));
        }
        if (aHeader.IsFunction) {
            signature.Result = Resolve(*aHeader.Result);
        }
        return signature;
    }

    void DeclareRoutine(const TAstRoutine& aRoutine,
                        std::vector<std::pair<const TAstRoutine*, TCodeRoutine*>>& aBodies) {
        const TAstRoutineHeader& header = aRoutine.Header;
        const auto existing = fScopes.front().find(header.Name.toLower());
        if (existing != fScopes.front().end() && existing->Kind == TSymbol::TKind::Routine &&
            !existing->Routine->HasBody && !aRoutine.Forward) {
            TCodeRoutine* code = existing->Routine;
            if (!header.Params.empty() || header.Result) {
                const TScriptSignature signature = Signature(header);
                if (signature.ToString().compare(code->Signature.ToString(), Qt::CaseInsensitive) != 0) {
                    Error(header.Pos, QStringLiteral("Declaration of '%1' differs from previous declaration")
                                          .arg(header.Name));
                }
            }
            code->HasBody = true;
            aBodies.emplace_back(&aRoutine, code);
            return;
        }
        auto code = std::make_unique<TCodeRoutine>();
        code->Name = header.Name;
        code->Index = int(fProgram->Routines.size());
        code->Pos = header.Pos;
        code->Signature = Signature(header);
        code->HasBody = !aRoutine.Forward;
        TSymbol symbol;
        symbol.Kind = TSymbol::TKind::Routine;
        symbol.Routine = code.get();
        symbol.Type = code->Signature.Result;
        Declare(header.Name, symbol, header.Pos);
        if (!aRoutine.Forward) {
            aBodies.emplace_back(&aRoutine, code.get());
        }
        fProgram->Routines.push_back(std::move(code));
    }

    void CompileRoutineBody(const TAstRoutine& aRoutine, TCodeRoutine& aCode) {
        TRoutineContext context;
        context.Code = &aCode;
        fRoutine = &context;
        fScopes.emplace_back();
        fLocalInits.clear();
        aCode.ParamSlots.clear();
        const std::vector<TAstParam>& astParams = aRoutine.Header.Params;
        for (size_t i = 0; i < aCode.Signature.Params.size(); ++i) {
            const TScriptParamInfo& param = aCode.Signature.Params[i];
            const TScriptPos pos = i < astParams.size() ? astParams[i].Pos : aRoutine.Header.Pos;
            TSymbol symbol;
            symbol.Type = param.Type;
            if (param.ByRef()) {
                symbol.Kind = TSymbol::TKind::RefParam;
                symbol.Slot = aCode.RefCount++;
            } else {
                symbol.Kind = TSymbol::TKind::Local;
                symbol.Slot = NewSlot(param.Type);
                symbol.ReadOnly = param.Mode == TParamMode::Const;
            }
            aCode.ParamSlots.push_back(symbol.Slot);
            Declare(param.Name, symbol, pos);
        }
        if (aCode.Signature.Result) {
            TSymbol result;
            result.Kind = TSymbol::TKind::Local;
            result.Type = aCode.Signature.Result;
            result.Slot = aCode.ResultSlot = NewSlot(aCode.Signature.Result);
            Declare(QStringLiteral("Result"), result, aRoutine.Header.Pos);
        }
        for (const TAstDecl& decl : aRoutine.Decls) {
            Declaration(decl);
        }
        std::vector<TCodeStmtPtr> body = std::move(fLocalInits);
        fLocalInits.clear();
        body.push_back(Block(aRoutine.Body->Body, aRoutine.Body->Pos));
        aCode.Body = MakeBlock(std::move(body), aRoutine.Body->Pos);
        fScopes.pop_back();
        fRoutine = nullptr;
    }

    // ---- statements ----

    TCodeStmtPtr Block(const std::vector<TAstStmtPtr>& aBody, const TScriptPos& aPos) {
        std::vector<TCodeStmtPtr> body;
        for (const TAstStmtPtr& stmt : aBody) {
            if (stmt->Kind != TAstStmtKind::Empty) {
                body.push_back(Statement(*stmt));
            }
        }
        return MakeBlock(std::move(body), aPos);
    }

    TCodeExprPtr Condition(const TAstExpr& aExpr) {
        TCodeExprPtr cond = Expr(aExpr);
        const TTypeKind kind = cond->Type->Kind;
        if (kind == TTypeKind::Boolean || kind == TTypeKind::Error) {
            return cond;
        }
        if (kind == TTypeKind::Variant) {
            return MakeConvert(TConvert::VarToBool, std::move(cond), B().Boolean);
        }
        Error(aExpr.Pos, QStringLiteral("Type of expression must be BOOLEAN"));
        return ErrorExpr(aExpr.Pos);
    }

    TCodeStmtPtr LoopBody(const TAstStmt& aBody) {
        ++fRoutine->LoopDepth;
        TCodeStmtPtr body = Statement(aBody);
        --fRoutine->LoopDepth;
        return body;
    }

    TCodeStmtPtr Statement(const TAstStmt& aStmt) {
        switch (aStmt.Kind) {
        case TAstStmtKind::Empty:
            return MakeBlock({}, aStmt.Pos);
        case TAstStmtKind::Compound:
            return Block(aStmt.Body, aStmt.Pos);
        case TAstStmtKind::Assign:
            return Assignment(aStmt);
        case TAstStmtKind::Call:
            return CallStatement(aStmt);
        case TAstStmtKind::If: {
            TCodeExprPtr cond = Condition(*aStmt.Cond);
            TCodeStmtPtr then = aStmt.Then ? Statement(*aStmt.Then) : nullptr;
            TCodeStmtPtr otherwise = aStmt.Else ? Statement(*aStmt.Else) : nullptr;
            return MakeIf(std::move(cond), std::move(then), std::move(otherwise), aStmt.Pos);
        }
        case TAstStmtKind::While: {
            TCodeExprPtr cond = Condition(*aStmt.Cond);
            return MakeWhile(std::move(cond), LoopBody(*aStmt.Then), aStmt.Pos);
        }
        case TAstStmtKind::Repeat: {
            ++fRoutine->LoopDepth;
            TCodeStmtPtr body = Block(aStmt.Body, aStmt.Pos);
            --fRoutine->LoopDepth;
            return MakeRepeat(std::move(body), Condition(*aStmt.Cond), aStmt.Pos);
        }
        case TAstStmtKind::For:
            return ForStatement(aStmt);
        case TAstStmtKind::Case:
            return CaseStatement(aStmt);
        case TAstStmtKind::TryExcept:
            return TryExcept(aStmt);
        case TAstStmtKind::TryFinally: {
            TCodeStmtPtr body = Block(aStmt.Body, aStmt.Pos);
            return MakeTryFinally(std::move(body), Block(aStmt.Handler, aStmt.Pos), aStmt.Pos);
        }
        case TAstStmtKind::Raise: {
            if (!aStmt.Value) {
                return MakeRaise(nullptr, aStmt.Pos);
            }
            TCodeExprPtr object = Expr(*aStmt.Value);
            if (object->Type->Kind != TTypeKind::Class && object->Type->Kind != TTypeKind::Error) {
                Error(aStmt.Value->Pos, QStringLiteral("Class type required"));
            }
            return MakeRaise(std::move(object), aStmt.Pos);
        }
        }
        return MakeBlock({}, aStmt.Pos);
    }

    // The symbol a target like "r.a[1].b" starts from, when it is a plain name.
    const TSymbol* RootSymbol(const TAstExpr& aExpr) const {
        const TAstExpr* current = &aExpr;
        while (current->Kind == TAstExprKind::Member || current->Kind == TAstExprKind::Index) {
            current = current->Left.get();
        }
        if (current->Kind != TAstExprKind::Name) {
            return nullptr;
        }
        const TLookup found = Lookup(current->Name);
        return found.Kind == TLookup::TKind::Symbol ? found.Symbol : nullptr;
    }

    bool IsLoopVariable(const TAstExpr& aExpr) const {
        return fRoutine && aExpr.Kind == TAstExprKind::Name &&
               fRoutine->LoopVars.contains(aExpr.Name.toLower());
    }

    TCodeExprPtr Target(const TAstExpr& aExpr) {
        if (aExpr.Kind == TAstExprKind::Name && fRoutine) {
            const TLookup found = Lookup(aExpr.Name);
            if (found.Kind == TLookup::TKind::Symbol && found.Symbol->Kind == TSymbol::TKind::Routine &&
                found.Symbol->Routine == fRoutine->Code && fRoutine->Code->ResultSlot >= 0) {
                // Assigning to the function's own name sets its result.
                return MakeLocal(fRoutine->Code->ResultSlot, fRoutine->Code->Signature.Result, aExpr.Pos);
            }
        }
        return Expr(aExpr);
    }

    TCodeStmtPtr Assignment(const TAstStmt& aStmt) {
        TCodeExprPtr target = Target(*aStmt.Target);
        TCodeExprPtr value = Expr(*aStmt.Value, target->Type);
        if (target->Type->Kind == TTypeKind::Error) {
            return MakeBlock({}, aStmt.Pos);
        }
        if (!target->IsAssignable) {
            Error(aStmt.Pos, QStringLiteral("Left side cannot be assigned to"));
            return MakeBlock({}, aStmt.Pos);
        }
        if (IsLoopVariable(*aStmt.Target)) {
            Error(aStmt.Pos, QStringLiteral("For loop control variable cannot be assigned to"));
        } else if (!target->IsProperty) {
            const TSymbol* root = RootSymbol(*aStmt.Target);
            if (root && root->ReadOnly) {
                Error(aStmt.Pos, QStringLiteral("Left side cannot be assigned to"));
            }
        }
        value = Convert(std::move(value), target->Type, aStmt.Value->Pos);
        return MakeAssign(std::move(target), std::move(value), aStmt.Pos);
    }

    TCodeStmtPtr CallStatement(const TAstStmt& aStmt) {
        const TAstExpr& expr = *aStmt.Value;
        const TAstExpr* callee = expr.Kind == TAstExprKind::Call ? expr.Left.get() : &expr;
        if (callee->Kind == TAstExprKind::Name) {
            const TLookup found = Lookup(callee->Name);
            if (found.Kind == TLookup::TKind::Intrinsic &&
                (found.Intrinsic == TIntrinsic::Exit || found.Intrinsic == TIntrinsic::Break ||
                 found.Intrinsic == TIntrinsic::Continue)) {
                return FlowStatement(found.Intrinsic, expr, aStmt.Pos);
            }
        }
        TCodeExprPtr code = Expr(expr);
        if (!code->IsCall && code->Type->Kind != TTypeKind::Error) {
            Error(expr.Pos, QStringLiteral("Statement expected, but expression of type '%1' found")
                                .arg(code->Type->DisplayName()));
        }
        return MakeExprStmt(std::move(code), aStmt.Pos);
    }

    TCodeStmtPtr FlowStatement(TIntrinsic aKind, const TAstExpr& aExpr, const TScriptPos& aPos) {
        const size_t argCount = aExpr.Kind == TAstExprKind::Call ? aExpr.Args.size() : 0;
        if (aKind == TIntrinsic::Break || aKind == TIntrinsic::Continue) {
            if (argCount > 0) {
                Error(aExpr.Pos, QStringLiteral("Too many actual parameters"));
            }
            if (fRoutine->LoopDepth == 0) {
                Error(aExpr.Pos, QStringLiteral("BREAK or CONTINUE outside of loop"));
            }
            return MakeFlow(aKind == TIntrinsic::Break ? EFlow::Break : EFlow::Continue, aPos);
        }
        if (argCount == 0) {
            return MakeFlow(EFlow::Exit, aPos);
        }
        const TCodeRoutine* code = fRoutine->Code;
        if (argCount > 1 || code->ResultSlot < 0) {
            Error(aExpr.Args[0]->Pos, code->ResultSlot < 0
                                          ? QStringLiteral("Exit with a value is only allowed in a function")
                                          : QStringLiteral("Too many actual parameters"));
            return MakeFlow(EFlow::Exit, aPos);
        }
        const TScriptType* resultType = code->Signature.Result;
        TCodeExprPtr value = Convert(Expr(*aExpr.Args[0], resultType), resultType, aExpr.Args[0]->Pos);
        return MakeExitWith(MakeLocal(code->ResultSlot, resultType, aPos), std::move(value), aPos);
    }

    TCodeStmtPtr ForStatement(const TAstStmt& aStmt) {
        const TAstExpr& variable = *aStmt.Target;
        const TLookup found = Lookup(variable.Name);
        TCodeExprPtr target;
        if (found.Kind == TLookup::TKind::Symbol &&
            (found.Symbol->Kind == TSymbol::TKind::Local || found.Symbol->Kind == TSymbol::TKind::Global) &&
            !found.Symbol->ReadOnly) {
            target = Expr(variable);
        } else if (found.Kind == TLookup::TKind::None) {
            Error(variable.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(variable.Name));
        } else {
            Error(variable.Pos, QStringLiteral("For loop control variable must be a simple variable"));
        }
        if (target && !target->Type->IsOrdinal() && target->Type->Kind != TTypeKind::Error) {
            Error(variable.Pos, QStringLiteral("Ordinal type required"));
            target.reset();
        }
        const TScriptType* type = target ? target->Type : B().Error;
        TCodeExprPtr from = Convert(Expr(*aStmt.Value, type), type, aStmt.Value->Pos);
        TCodeExprPtr to = Convert(Expr(*aStmt.Cond, type), type, aStmt.Cond->Pos);
        const QString key = variable.Name.toLower();
        const bool added = !fRoutine->LoopVars.contains(key);
        fRoutine->LoopVars.insert(key);
        TCodeStmtPtr body = LoopBody(*aStmt.Then);
        if (added) {
            fRoutine->LoopVars.remove(key);
        }
        if (!target) {
            return MakeBlock({}, aStmt.Pos);
        }
        return MakeFor(std::move(target), std::move(from), std::move(to), aStmt.Downto, std::move(body),
                       aStmt.Pos);
    }

    // A case label's value: a constant of the selector's type.
    std::optional<TVariant> CaseLabel(const TAstExpr& aLabel, const TScriptType* aType) {
        TCodeExprPtr value = Convert(Expr(aLabel, aType), aType, aLabel.Pos);
        if (value->Type->Kind == TTypeKind::Error) {
            return std::nullopt;
        }
        if (!value->IsConstant) {
            Error(aLabel.Pos, QStringLiteral("Constant expression expected"));
            return std::nullopt;
        }
        TFrame frame{fConstRun, nullptr, nullptr, nullptr};
        return value->Eval(frame);
    }

    TCodeStmtPtr CaseStatement(const TAstStmt& aStmt) {
        TCodeExprPtr selector = Expr(*aStmt.Value);
        const TScriptType* type = selector->Type;
        const bool strings = type->Kind == TTypeKind::String;
        if (!strings && !type->IsOrdinal() && type->Kind != TTypeKind::Error) {
            Error(aStmt.Value->Pos, QStringLiteral("Ordinal type required"));
        }
        std::vector<TCaseLabel> labels;
        std::vector<TCodeStmtPtr> branches;
        for (const TAstCaseBranch& branch : aStmt.Branches) {
            const int index = int(branches.size());
            for (const TAstExprPtr& label : branch.Labels) {
                const bool range = label->Kind == TAstExprKind::Range;
                const auto low = CaseLabel(range ? *label->Left : *label, type);
                const auto high = range ? CaseLabel(*label->Right, type) : low;
                if (!low || !high) {
                    continue;
                }
                TCaseLabel entry;
                entry.Branch = index;
                if (strings) {
                    if (range) {
                        Error(label->Pos, QStringLiteral("Ordinal type required"));
                    }
                    entry.Text = low->RawString();
                } else {
                    entry.Low = OrdinalOf(*low);
                    entry.High = OrdinalOf(*high);
                }
                labels.push_back(std::move(entry));
            }
            branches.push_back(branch.Body ? Statement(*branch.Body) : MakeBlock({}, aStmt.Pos));
        }
        TCodeStmtPtr otherwise = aStmt.HasElse ? Block(aStmt.ElseBody, aStmt.Pos) : nullptr;
        return MakeCase(std::move(selector), strings, std::move(labels), std::move(branches),
                        std::move(otherwise), aStmt.Pos);
    }

    TCodeStmtPtr TryExcept(const TAstStmt& aStmt) {
        TCodeStmtPtr body = Block(aStmt.Body, aStmt.Pos);
        std::vector<TExceptHandler> handlers;
        for (const TAstHandler& handler : aStmt.Handlers) {
            TExceptHandler entry;
            const TScriptType* type = LookupType(handler.ClassName);
            if (!type || type->Kind != TTypeKind::Class) {
                Error(handler.Pos,
                      type ? QStringLiteral("Class type required")
                           : QStringLiteral("Undeclared identifier: '%1'").arg(handler.ClassName));
                continue;
            }
            entry.Class = type->Class;
            fScopes.emplace_back();
            if (!handler.VarName.isEmpty()) {
                TSymbol symbol;
                symbol.Kind = TSymbol::TKind::Local;
                symbol.Type = type;
                symbol.Slot = entry.VarSlot = NewSlot(type);
                Declare(handler.VarName, symbol, handler.Pos);
            }
            entry.Body = handler.Body ? Statement(*handler.Body) : nullptr;
            fScopes.pop_back();
            handlers.push_back(std::move(entry));
        }
        if (aStmt.HasElse) {
            TExceptHandler entry;
            entry.Body = Block(aStmt.ElseBody, aStmt.Pos);
            handlers.push_back(std::move(entry));
        }
        if (aStmt.Handlers.empty()) {
            TExceptHandler entry;
            entry.Body = Block(aStmt.Handler, aStmt.Pos);
            handlers.push_back(std::move(entry));
        }
        return MakeTryExcept(std::move(body), std::move(handlers), aStmt.Pos);
    }

    // ---- conversions ----

    // Records, static arrays and open arrays passed by value are copied unless they are fresh;
    // a constant dynamic array is copied so no run changes the program's constant.
    TCodeExprPtr MaybeCopy(TCodeExprPtr aExpr, const TScriptType* aType, bool aCopy) {
        if (!aCopy || aExpr->IsCall) {
            return aExpr;
        }
        if (aType->IsValueAggregate() || aType->Kind == TTypeKind::OpenArray ||
            (aType->Kind == TTypeKind::DynArray && aExpr->IsConstant)) {
            return MakeCopy(std::move(aExpr));
        }
        return aExpr;
    }

    TCodeExprPtr Fold(TCodeExprPtr aExpr) {
        TFrame frame{fConstRun, nullptr, nullptr, nullptr};
        try {
            return MakeConst(aExpr->Eval(frame), aExpr->Type, aExpr->Pos);
        } catch (const EScriptError& e) {
            Error(aExpr->Pos, e.Message());
            return ErrorExpr(aExpr->Pos);
        }
    }

    TCodeExprPtr Incompatible(const TCodeExprPtr& aExpr, const TScriptType* aTarget, const TScriptPos& aPos) {
        if (aExpr->Type->Kind == TTypeKind::Void) {
            Error(aPos, QStringLiteral("A procedure call has no value"));
        } else {
            Error(aPos, QStringLiteral("Incompatible types: '%1' and '%2'")
                            .arg(aTarget->DisplayName(), aExpr->Type->DisplayName()));
        }
        return ErrorExpr(aPos);
    }

    // Converts a value for storing into aTarget (assignment, value parameter, result), or reports
    // the types as incompatible.
    TCodeExprPtr Convert(TCodeExprPtr aExpr, const TScriptType* aTarget, const TScriptPos& aPos,
                         bool aCopy = true) {
        const TScriptType* source = aExpr->Type;
        if (source->Kind == TTypeKind::Error || aTarget->Kind == TTypeKind::Error) {
            return aExpr;
        }
        if (source->Kind == TTypeKind::Void) {
            return Incompatible(aExpr, aTarget, aPos);
        }
        if (source == aTarget) {
            return MaybeCopy(std::move(aExpr), aTarget, aCopy);
        }
        const TTypeKind kind = source->Kind;
        const auto fold = [this](TCodeExprPtr aNode) {
            return aNode->IsConstant ? Fold(std::move(aNode)) : std::move(aNode);
        };
        switch (aTarget->Kind) {
        case TTypeKind::Integer:
            if (kind == TTypeKind::Integer) {
                const bool narrower =
                    aTarget->Bits < 64 && (source->Low < aTarget->Low || source->High > aTarget->High);
                return narrower ? fold(MakeConvert(TConvert::WrapInt, std::move(aExpr), aTarget))
                                : std::move(aExpr);
            }
            if (kind == TTypeKind::Variant) {
                return MakeConvert(TConvert::VarToInt, std::move(aExpr), aTarget);
            }
            break;
        case TTypeKind::Float:
            if (kind == TTypeKind::Integer) {
                return fold(MakeConvert(TConvert::IntToFloat, std::move(aExpr), aTarget));
            }
            if (kind == TTypeKind::Float) {
                return aExpr;
            }
            if (kind == TTypeKind::Variant) {
                return MakeConvert(TConvert::VarToFloat, std::move(aExpr), aTarget);
            }
            break;
        case TTypeKind::String:
            if (source->IsStringLike()) {
                return aExpr;
            }
            if (kind == TTypeKind::Variant) {
                return MakeConvert(TConvert::VarToString, std::move(aExpr), aTarget);
            }
            break;
        case TTypeKind::Char:
            if (kind == TTypeKind::Char) {
                return aExpr;
            }
            if (kind == TTypeKind::Variant) {
                return MakeConvert(TConvert::VarToChar, std::move(aExpr), aTarget);
            }
            break;
        case TTypeKind::Boolean:
            if (kind == TTypeKind::Boolean) {
                return aExpr;
            }
            if (kind == TTypeKind::Variant) {
                return MakeConvert(TConvert::VarToBool, std::move(aExpr), aTarget);
            }
            break;
        case TTypeKind::Variant:
            if (source->FitsVariant()) {
                return aExpr;
            }
            break;
        case TTypeKind::Enum:
            if (kind == TTypeKind::Enum && source->EnumNames == aTarget->EnumNames) {
                return aExpr;
            }
            if (kind == TTypeKind::Variant) {
                return MakeConvert(TConvert::VarToInt, std::move(aExpr), aTarget);
            }
            break;
        case TTypeKind::Set:
            if (SetsCompatible(source, aTarget)) {
                return aExpr;
            }
            break;
        case TTypeKind::Class:
            if (kind == TTypeKind::Nil ||
                (kind == TTypeKind::Class && source->Class->InheritsFrom(*aTarget->Class))) {
                return aExpr;
            }
            break;
        case TTypeKind::DynArray:
            if (kind == TTypeKind::Nil) {
                return MakeDefault(aTarget, aPos);
            }
            if ((kind == TTypeKind::DynArray || kind == TTypeKind::OpenArray) &&
                SameType(source->Element, aTarget->Element)) {
                return MaybeCopy(std::move(aExpr), aTarget, aCopy);
            }
            break;
        case TTypeKind::StaticArray:
            if (SameType(source, aTarget)) {
                return MaybeCopy(std::move(aExpr), aTarget, aCopy);
            }
            break;
        case TTypeKind::OpenArray:
            if ((kind == TTypeKind::DynArray || kind == TTypeKind::StaticArray ||
                 kind == TTypeKind::OpenArray) &&
                SameType(source->Element, aTarget->Element)) {
                return MaybeCopy(std::move(aExpr), aTarget, aCopy);
            }
            break;
        case TTypeKind::ArrayOfConst:
            if (kind == TTypeKind::ArrayOfConst) {
                return aExpr;
            }
            break;
        default:
            break;
        }
        return Incompatible(aExpr, aTarget, aPos);
    }

    TCodeExprPtr ToFloat(TCodeExprPtr aExpr) {
        if (aExpr->Type->Kind == TTypeKind::Integer) {
            TCodeExprPtr converted = MakeConvert(TConvert::IntToFloat, std::move(aExpr), B().Double);
            return converted->IsConstant ? Fold(std::move(converted)) : std::move(converted);
        }
        return aExpr;
    }

    // ---- expressions ----

    TCodeExprPtr Expr(const TAstExpr& aExpr, const TScriptType* aExpected = nullptr) {
        TCodeExprPtr result = RawExpr(aExpr, aExpected);
        if (result->IsConstant && result->Type->Kind != TTypeKind::Error) {
            result = Fold(std::move(result));
        }
        return result;
    }

    TCodeExprPtr RawExpr(const TAstExpr& aExpr, const TScriptType* aExpected) {
        switch (aExpr.Kind) {
        case TAstExprKind::IntLit: {
            const bool small = aExpr.IntValue >= B().Integer->Low && aExpr.IntValue <= B().Integer->High;
            return MakeConst(TVariant(aExpr.IntValue), small ? B().Integer : B().Int64, aExpr.Pos);
        }
        case TAstExprKind::FloatLit:
            return MakeConst(TVariant(aExpr.FloatValue), B().Double, aExpr.Pos);
        case TAstExprKind::StrLit:
            return MakeConst(TVariant(aExpr.StrValue), aExpr.StrValue.size() == 1 ? B().Char : B().String,
                             aExpr.Pos);
        case TAstExprKind::Nil:
            return MakeConst(TVariant::Nil(), B().Nil, aExpr.Pos);
        case TAstExprKind::Name:
            return NameExpr(aExpr);
        case TAstExprKind::Member:
            return MemberExpr(aExpr, nullptr);
        case TAstExprKind::Index:
            return IndexExpr(aExpr);
        case TAstExprKind::Call:
            return CallExpr(aExpr);
        case TAstExprKind::Unary:
            return UnaryExpr(aExpr);
        case TAstExprKind::Binary:
            return BinaryExpr(aExpr);
        case TAstExprKind::SetCtor:
            if (aExpected &&
                (aExpected->Kind == TTypeKind::OpenArray || aExpected->Kind == TTypeKind::ArrayOfConst ||
                 aExpected->Kind == TTypeKind::DynArray)) {
                return ArrayCtor(aExpr, aExpected);
            }
            return SetCtor(aExpr, aExpected);
        case TAstExprKind::Range:
            Error(aExpr.Pos, QStringLiteral("A range is only allowed in sets and case labels"));
            return ErrorExpr(aExpr.Pos);
        case TAstExprKind::ArrayLit:
            Error(aExpr.Pos, QStringLiteral("Array constants are only allowed in declarations"));
            return ErrorExpr(aExpr.Pos);
        }
        return ErrorExpr(aExpr.Pos);
    }

    TCodeExprPtr NameExpr(const TAstExpr& aExpr) {
        const TLookup found = Lookup(aExpr.Name);
        switch (found.Kind) {
        case TLookup::TKind::Symbol: {
            const TSymbol& symbol = *found.Symbol;
            switch (symbol.Kind) {
            case TSymbol::TKind::Const:
                return MakeConst(symbol.Value, symbol.Type, aExpr.Pos);
            case TSymbol::TKind::Global:
                return MakeGlobal(symbol.Slot, symbol.Type, aExpr.Pos);
            case TSymbol::TKind::Local:
                return MakeLocal(symbol.Slot, symbol.Type, aExpr.Pos);
            case TSymbol::TKind::RefParam:
                return MakeRefParam(symbol.Slot, symbol.Type, aExpr.Pos);
            case TSymbol::TKind::Routine:
                return MakeScriptCall(symbol.Routine, Args(symbol.Routine->Signature, nullptr, aExpr.Pos),
                                      aExpr.Pos);
            case TSymbol::TKind::Type:
                break;
            }
            break;
        }
        case TLookup::TKind::HostConst:
            return MakeConst(found.Const->Value, found.Const->Type, aExpr.Pos);
        case TLookup::TKind::HostRoutine:
            return MakeHostCall(found.Host, Args(found.Host->Signature, nullptr, aExpr.Pos), aExpr.Pos);
        case TLookup::TKind::Intrinsic:
            return Intrinsic(found.Intrinsic, nullptr, aExpr.Pos);
        case TLookup::TKind::Type:
            break;
        case TLookup::TKind::None:
            Error(aExpr.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(aExpr.Name));
            return ErrorExpr(aExpr.Pos);
        }
        Error(aExpr.Pos, QStringLiteral("Type '%1' cannot be used as a value").arg(aExpr.Name));
        return ErrorExpr(aExpr.Pos);
    }

    // Arguments for a routine, method or constructor; aArgs null means none were written.
    std::vector<TCodeExprPtr> Args(const TScriptSignature& aSignature, const std::vector<TAstExprPtr>* aArgs,
                                   const TScriptPos& aPos) {
        return ParamArgs(aSignature.Params, aArgs, aPos);
    }

    std::vector<TCodeExprPtr> ParamArgs(const std::vector<TScriptParamInfo>& aParams,
                                        const std::vector<TAstExprPtr>* aArgs, const TScriptPos& aPos) {
        std::vector<TCodeExprPtr> result;
        const size_t given = aArgs ? aArgs->size() : 0;
        size_t required = 0;
        for (const TScriptParamInfo& param : aParams) {
            required += param.HasDefault ? 0 : 1;
        }
        if (given > aParams.size()) {
            Error((*aArgs)[aParams.size()]->Pos, QStringLiteral("Too many actual parameters"));
        } else if (given < required) {
            Error(aPos, QStringLiteral("Not enough actual parameters"));
        }
        for (size_t i = 0; i < aParams.size(); ++i) {
            const TScriptParamInfo& param = aParams[i];
            if (i >= given) {
                // A default array is the routine's constant: a value parameter gets its own copy.
                result.push_back(param.HasDefault ? MaybeCopy(MakeConst(param.Default, param.Type, aPos),
                                                              param.Type, param.Mode == TParamMode::Value)
                                                  : ErrorExpr(aPos));
                continue;
            }
            const TAstExpr& arg = *(*aArgs)[i];
            if (param.ByRef()) {
                result.push_back(VarArg(arg, param.Type));
            } else {
                result.push_back(
                    Convert(Expr(arg, param.Type), param.Type, arg.Pos, param.Mode == TParamMode::Value));
            }
        }
        return result;
    }

    TCodeExprPtr VarArg(const TAstExpr& aArg, const TScriptType* aType) {
        TCodeExprPtr arg = Expr(aArg);
        if (arg->Type->Kind == TTypeKind::Error || aType->Kind == TTypeKind::Error) {
            return arg;
        }
        const TSymbol* root = RootSymbol(aArg);
        if (!arg->IsAddressable || (root && root->ReadOnly)) {
            Error(aArg.Pos, QStringLiteral("Variable required"));
            return ErrorExpr(aArg.Pos);
        }
        if (IsLoopVariable(aArg)) {
            Error(aArg.Pos, QStringLiteral("For loop control variable cannot be passed as a var parameter"));
        }
        const bool openMatch =
            aType->Kind == TTypeKind::OpenArray &&
            (arg->Type->Kind == TTypeKind::DynArray || arg->Type->Kind == TTypeKind::OpenArray) &&
            SameType(arg->Type->Element, aType->Element);
        if (!openMatch && !SameType(arg->Type, aType)) {
            Error(aArg.Pos, QStringLiteral("Types of actual and formal var parameters must be identical"));
        }
        return arg;
    }

    // A class named by an expression such as the right side of "is" or the callee "TStrings(x)".
    const TScriptType* ClassTypeOf(const TAstExpr& aExpr) {
        if (aExpr.Kind == TAstExprKind::Name) {
            const TScriptType* type = LookupType(aExpr.Name);
            if (type && type->Kind == TTypeKind::Class) {
                return type;
            }
        }
        return nullptr;
    }

    TCodeExprPtr CallExpr(const TAstExpr& aExpr) {
        const TAstExpr& callee = *aExpr.Left;
        if (callee.Kind == TAstExprKind::Member) {
            return MemberExpr(callee, &aExpr.Args);
        }
        if (callee.Kind != TAstExprKind::Name) {
            Error(aExpr.Pos, QStringLiteral("This expression cannot be called"));
            return ErrorExpr(aExpr.Pos);
        }
        const TLookup found = Lookup(callee.Name);
        switch (found.Kind) {
        case TLookup::TKind::Symbol:
            if (found.Symbol->Kind == TSymbol::TKind::Routine) {
                return MakeScriptCall(found.Symbol->Routine,
                                      Args(found.Symbol->Routine->Signature, &aExpr.Args, aExpr.Pos),
                                      aExpr.Pos);
            }
            if (found.Symbol->Kind == TSymbol::TKind::Type) {
                return TypeCast(found.Symbol->Type, aExpr);
            }
            Error(aExpr.Pos, QStringLiteral("'%1' is not a routine and cannot be called").arg(callee.Name));
            return ErrorExpr(aExpr.Pos);
        case TLookup::TKind::HostRoutine:
            return MakeHostCall(found.Host, Args(found.Host->Signature, &aExpr.Args, aExpr.Pos), aExpr.Pos);
        case TLookup::TKind::Intrinsic:
            return Intrinsic(found.Intrinsic, &aExpr.Args, aExpr.Pos);
        case TLookup::TKind::Type:
            return TypeCast(found.Type, aExpr);
        case TLookup::TKind::HostConst:
            Error(aExpr.Pos, QStringLiteral("'%1' is not a routine and cannot be called").arg(callee.Name));
            return ErrorExpr(aExpr.Pos);
        case TLookup::TKind::None:
            break;
        }
        Error(callee.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(callee.Name));
        return ErrorExpr(aExpr.Pos);
    }

    TCodeExprPtr TypeCast(const TScriptType* aType, const TAstExpr& aExpr) {
        if (aExpr.Args.size() != 1) {
            Error(aExpr.Pos, QStringLiteral("A typecast takes exactly one value"));
            return ErrorExpr(aExpr.Pos);
        }
        TCodeExprPtr arg = Expr(*aExpr.Args[0]);
        const TScriptType* source = arg->Type;
        if (source->Kind == TTypeKind::Error) {
            return arg;
        }
        const TTypeKind kind = source->Kind;
        const bool ordinal = source->IsOrdinal();
        TCodeExprPtr result;
        switch (aType->Kind) {
        case TTypeKind::Class:
            if (IsClassLike(source)) {
                result = MakeClassCast(std::move(arg), aType, aExpr.Pos);
            }
            break;
        case TTypeKind::Integer:
            if (ordinal) {
                result = MakeConvert(TConvert::OrdToInt, std::move(arg), aType);
            } else if (kind == TTypeKind::Variant) {
                result = MakeConvert(TConvert::VarToInt, std::move(arg), aType);
            }
            break;
        case TTypeKind::Char:
            if (kind == TTypeKind::Char) {
                result = std::move(arg);
            } else if (ordinal) {
                result = MakeConvert(TConvert::OrdToChar, std::move(arg), aType);
            } else if (kind == TTypeKind::Variant) {
                result = MakeConvert(TConvert::VarToChar, std::move(arg), aType);
            }
            break;
        case TTypeKind::Boolean:
            if (ordinal) {
                result = MakeConvert(TConvert::OrdToBool, std::move(arg), aType);
            } else if (kind == TTypeKind::Variant) {
                result = MakeConvert(TConvert::VarToBool, std::move(arg), aType);
            }
            break;
        case TTypeKind::Enum:
            if (ordinal) {
                result = MakeConvert(TConvert::OrdToEnum, std::move(arg), aType);
            } else if (kind == TTypeKind::Variant) {
                result = MakeConvert(TConvert::VarToInt, std::move(arg), aType);
            }
            break;
        case TTypeKind::String:
            if (source->IsStringLike()) {
                result = MakeRetype(std::move(arg), aType);
            } else if (kind == TTypeKind::Variant) {
                result = MakeConvert(TConvert::VarToString, std::move(arg), aType);
            }
            break;
        case TTypeKind::Float:
            if (kind == TTypeKind::Integer) {
                result = MakeConvert(TConvert::IntToFloat, std::move(arg), aType);
            } else if (kind == TTypeKind::Float) {
                result = std::move(arg);
            } else if (kind == TTypeKind::Variant) {
                result = MakeConvert(TConvert::VarToFloat, std::move(arg), aType);
            }
            break;
        case TTypeKind::Variant:
            if (source->FitsVariant()) {
                result = MakeRetype(std::move(arg), aType);
            }
            break;
        default:
            break;
        }
        if (!result) {
            Error(aExpr.Pos, QStringLiteral("Invalid typecast from '%1' to '%2'")
                                 .arg(source->DisplayName(), aType->DisplayName()));
            return ErrorExpr(aExpr.Pos);
        }
        return result;
    }

    // "a.b": a constructor call on a class, a record field, or a property or method of an object.
    TCodeExprPtr MemberExpr(const TAstExpr& aExpr, const std::vector<TAstExprPtr>* aArgs) {
        if (const TScriptType* classType = ClassTypeOf(*aExpr.Left)) {
            const TScriptClassPtr cls = fEnv->FindClass(classType->Class->Name());
            const TScriptMethod* method = cls ? cls->FindMethod(aExpr.Name) : nullptr;
            if (!method || !method->IsConstructor) {
                Error(aExpr.Pos,
                      QStringLiteral("'%1' is not a constructor of %2").arg(aExpr.Name, classType->Name));
                return ErrorExpr(aExpr.Pos);
            }
            return MakeConstruct(cls, method, Args(method->Signature, aArgs, aExpr.Pos), aExpr.Pos);
        }
        return MemberOf(Expr(*aExpr.Left), aExpr, aArgs);
    }

    TCodeExprPtr MemberOf(TCodeExprPtr aObject, const TAstExpr& aExpr,
                          const std::vector<TAstExprPtr>* aArgs) {
        const TScriptType* type = aObject->Type;
        if (type->Kind == TTypeKind::Error) {
            return aObject;
        }
        if (type->Kind == TTypeKind::Record) {
            const int index = type->FieldIndex(aExpr.Name);
            if (index < 0) {
                Error(aExpr.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(aExpr.Name));
                return ErrorExpr(aExpr.Pos);
            }
            if (aArgs) {
                Error(aExpr.Pos, QStringLiteral("'%1' is a field and cannot be called").arg(aExpr.Name));
            }
            return MakeField(std::move(aObject), index, type->Fields[size_t(index)].Type, aExpr.Pos);
        }
        if (type->Kind != TTypeKind::Class) {
            Error(aExpr.Pos, QStringLiteral("Record, object or class type required"));
            return ErrorExpr(aExpr.Pos);
        }
        if (const TScriptProperty* property = type->Class->FindProperty(aExpr.Name)) {
            if (aArgs) {
                Error(aExpr.Pos, QStringLiteral("'%1' is a property and cannot be called").arg(aExpr.Name));
            }
            if (!property->Params.empty()) {
                Error(aExpr.Pos, QStringLiteral("Not enough actual parameters"));
                return ErrorExpr(aExpr.Pos);
            }
            return MakeProperty(std::move(aObject), property, {}, aExpr.Pos);
        }
        if (const TScriptMethod* method = type->Class->FindMethod(aExpr.Name)) {
            if (method->IsConstructor) {
                Error(aExpr.Pos, QStringLiteral("Constructors are called on a class, such as %1.%2")
                                     .arg(type->Class->Name(), aExpr.Name));
                return ErrorExpr(aExpr.Pos);
            }
            const bool isFree = aExpr.Name.compare(QStringLiteral("Free"), Qt::CaseInsensitive) == 0;
            return MakeMethodCall(std::move(aObject), method, Args(method->Signature, aArgs, aExpr.Pos),
                                  isFree, aExpr.Pos);
        }
        Error(aExpr.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(aExpr.Name));
        return ErrorExpr(aExpr.Pos);
    }

    TCodeExprPtr IndexExpr(const TAstExpr& aExpr) {
        TCodeExprPtr base;
        const TAstExpr& left = *aExpr.Left;
        if (left.Kind == TAstExprKind::Member && !ClassTypeOf(*left.Left)) {
            // "L.Values['a']": a property with index parameters.
            TCodeExprPtr object = Expr(*left.Left);
            if (object->Type->Kind == TTypeKind::Class) {
                const TScriptProperty* property = object->Type->Class->FindProperty(left.Name);
                if (property && !property->Params.empty()) {
                    return MakeProperty(std::move(object), property,
                                        ParamArgs(property->Params, &aExpr.Args, aExpr.Pos), aExpr.Pos);
                }
            }
            base = MemberOf(std::move(object), left, nullptr);
        } else {
            base = Expr(left);
        }
        for (size_t k = 0; k < aExpr.Args.size(); ++k) {
            const TAstExpr& indexAst = *aExpr.Args[k];
            const TScriptType* type = base->Type;
            switch (type->Kind) {
            case TTypeKind::Error:
                return base;
            case TTypeKind::String: {
                TCodeExprPtr index = Convert(Expr(indexAst), B().Int64, indexAst.Pos);
                base = MakeCharOfString(std::move(base), std::move(index), aExpr.Pos);
                break;
            }
            case TTypeKind::StaticArray: {
                TCodeExprPtr index = Expr(indexAst);
                if (index->Type->Kind == TTypeKind::Variant) {
                    index = MakeConvert(TConvert::VarToInt, std::move(index), B().Int64);
                } else if (!(index->Type->IsOrdinal() && OrdinalsCompatible(index->Type, type->IndexType)) &&
                           index->Type->Kind != TTypeKind::Error) {
                    Error(indexAst.Pos, QStringLiteral("Incompatible types: '%1' and '%2'")
                                            .arg(type->IndexType->DisplayName(), index->Type->DisplayName()));
                }
                base = MakeElement(std::move(base), std::move(index), type->Low, type->Element, aExpr.Pos);
                break;
            }
            case TTypeKind::DynArray:
            case TTypeKind::OpenArray:
            case TTypeKind::ArrayOfConst: {
                TCodeExprPtr index = Convert(Expr(indexAst), B().Int64, indexAst.Pos);
                const TScriptType* element =
                    type->Kind == TTypeKind::ArrayOfConst ? B().Variant : type->Element;
                base = MakeElement(std::move(base), std::move(index), 0, element, aExpr.Pos);
                break;
            }
            case TTypeKind::Class: {
                const TScriptProperty* property = type->Class->DefaultProperty();
                if (!property) {
                    Error(aExpr.Pos,
                          QStringLiteral("Class '%1' has no default property").arg(type->DisplayName()));
                    return ErrorExpr(aExpr.Pos);
                }
                std::vector<TAstExprPtr> const* all = &aExpr.Args;
                if (k != 0) {
                    Error(aExpr.Pos, QStringLiteral("Array type required"));
                    return ErrorExpr(aExpr.Pos);
                }
                return MakeProperty(std::move(base), property, ParamArgs(property->Params, all, aExpr.Pos),
                                    aExpr.Pos);
            }
            default:
                Error(aExpr.Pos, QStringLiteral("Array type required"));
                return ErrorExpr(aExpr.Pos);
            }
        }
        return base;
    }

    TCodeExprPtr ArrayCtor(const TAstExpr& aExpr, const TScriptType* aType) {
        std::vector<TCodeExprPtr> elements;
        for (const TAstExprPtr& element : aExpr.Args) {
            if (element->Kind == TAstExprKind::Range) {
                Error(element->Pos, QStringLiteral("A range is only allowed in sets and case labels"));
                continue;
            }
            if (aType->Kind == TTypeKind::ArrayOfConst) {
                TCodeExprPtr value = Expr(*element);
                if (!value->Type->FitsVariant() && value->Type->Kind != TTypeKind::Error) {
                    Error(element->Pos, QStringLiteral("Type '%1' is not allowed in an array of const")
                                            .arg(value->Type->DisplayName()));
                }
                elements.push_back(std::move(value));
            } else {
                elements.push_back(Convert(Expr(*element, aType->Element), aType->Element, element->Pos));
            }
        }
        return MakeArrayCtor(std::move(elements), aType, aExpr.Pos);
    }

    TCodeExprPtr SetCtor(const TAstExpr& aExpr, const TScriptType* aExpected) {
        const TScriptType* elementType =
            aExpected && aExpected->Kind == TTypeKind::Set ? aExpected->Element : nullptr;
        std::vector<std::pair<TCodeExprPtr, TCodeExprPtr>> elements;
        bool failed = false;
        for (const TAstExprPtr& element : aExpr.Args) {
            const bool range = element->Kind == TAstExprKind::Range;
            TCodeExprPtr first = Expr(range ? *element->Left : *element);
            TCodeExprPtr last = range ? Expr(*element->Right) : nullptr;
            for (const TCodeExprPtr* part : {&first, &last}) {
                if (*part && (*part)->Type->Kind == TTypeKind::Error) {
                    failed = true;
                }
                if (!*part || (*part)->Type->Kind == TTypeKind::Error) {
                    continue;
                }
                const TScriptType* type = (*part)->Type;
                if (!type->IsOrdinal()) {
                    Error((*part)->Pos, QStringLiteral("Ordinal type required"));
                } else if (!elementType) {
                    elementType = type;
                } else if (!OrdinalsCompatible(elementType, type)) {
                    Error((*part)->Pos, QStringLiteral("Incompatible types: '%1' and '%2'")
                                            .arg(elementType->DisplayName(), type->DisplayName()));
                }
            }
            elements.emplace_back(std::move(first), std::move(last));
        }
        // An element that failed was reported; the set would only add errors about its type.
        if (failed) {
            return ErrorExpr(aExpr.Pos);
        }
        const TScriptType* setType = aExpected && aExpected->Kind == TTypeKind::Set ? aExpected : nullptr;
        if (!setType) {
            TScriptType* made = Table().Make(TTypeKind::Set, QString());
            made->Element = elementType; // none for "[]", which fits every set
            setType = made;
        }
        return MakeSetCtor(std::move(elements), setType, aExpr.Pos);
    }

    TCodeExprPtr UnaryExpr(const TAstExpr& aExpr) {
        TCodeExprPtr operand = Expr(*aExpr.Left);
        const TScriptType* type = operand->Type;
        if (type->Kind == TTypeKind::Error) {
            return operand;
        }
        switch (aExpr.Op) {
        case TTok::Minus:
            if (type->Kind == TTypeKind::Integer) {
                return MakeUnary(TUnaryOp::IntNegate, std::move(operand),
                                 type->Bits >= 64 ? B().Int64 : B().Integer, aExpr.Pos);
            }
            if (type->Kind == TTypeKind::Float) {
                return MakeUnary(TUnaryOp::FloatNegate, std::move(operand), B().Double, aExpr.Pos);
            }
            if (type->Kind == TTypeKind::Variant) {
                return MakeUnary(TUnaryOp::VarNegate, std::move(operand), B().Variant, aExpr.Pos);
            }
            break;
        case TTok::Plus:
            if (type->IsNumeric() || type->Kind == TTypeKind::Variant) {
                return operand;
            }
            break;
        case TTok::KwNot:
            if (type->Kind == TTypeKind::Boolean) {
                return MakeUnary(TUnaryOp::BoolNot, std::move(operand), B().Boolean, aExpr.Pos);
            }
            if (type->Kind == TTypeKind::Integer) {
                return MakeUnary(TUnaryOp::IntNot, std::move(operand), type, aExpr.Pos);
            }
            if (type->Kind == TTypeKind::Variant) {
                return MakeUnary(TUnaryOp::VarNot, std::move(operand), B().Variant, aExpr.Pos);
            }
            break;
        default:
            break;
        }
        Error(aExpr.Pos, QStringLiteral("Operator not applicable to this operand type"));
        return ErrorExpr(aExpr.Pos);
    }

    static const TScriptType* IntResult(const TScriptType* a, const TScriptType* b) {
        const auto wide = [](const TScriptType* t) { return t->Bits >= 64 || (t->Bits == 32 && !t->Signed); };
        return wide(a) || wide(b) ? B().Int64 : B().Integer;
    }

    TCodeExprPtr BinaryExpr(const TAstExpr& aExpr) {
        const TScriptPos& pos = aExpr.Pos;
        if (aExpr.Op == TTok::KwIs || aExpr.Op == TTok::KwAs) {
            TCodeExprPtr object = Expr(*aExpr.Left);
            const TScriptType* classType = ClassTypeOf(*aExpr.Right);
            if (!classType) {
                Error(aExpr.Right->Pos, QStringLiteral("Class type required"));
                return ErrorExpr(pos);
            }
            if (!IsClassLike(object->Type)) {
                if (object->Type->Kind != TTypeKind::Error) {
                    Error(aExpr.Left->Pos, QStringLiteral("Class type required"));
                }
                return ErrorExpr(pos);
            }
            if (aExpr.Op == TTok::KwIs) {
                return MakeIs(std::move(object), classType->Class, pos);
            }
            return MakeClassCast(std::move(object), classType, pos);
        }
        TCodeExprPtr left = Expr(*aExpr.Left);
        TCodeExprPtr right = Expr(*aExpr.Right, left->Type->Kind == TTypeKind::Set ? left->Type : nullptr);
        const TScriptType* l = left->Type;
        const TScriptType* r = right->Type;
        if (l->Kind == TTypeKind::Error) {
            return left;
        }
        if (r->Kind == TTypeKind::Error) {
            return right;
        }
        if (l->Kind == TTypeKind::Void || r->Kind == TTypeKind::Void) {
            Error(l->Kind == TTypeKind::Void ? aExpr.Left->Pos : aExpr.Right->Pos,
                  QStringLiteral("A procedure call has no value"));
            return ErrorExpr(pos);
        }
        const bool ints = l->Kind == TTypeKind::Integer && r->Kind == TTypeKind::Integer;
        const bool numbers = l->IsNumeric() && r->IsNumeric();
        const bool bools = l->Kind == TTypeKind::Boolean && r->Kind == TTypeKind::Boolean;
        const bool variant = (l->Kind == TTypeKind::Variant && r->FitsVariant()) ||
                             (r->Kind == TTypeKind::Variant && l->FitsVariant());
        const bool sets = SetsCompatible(l, r);
        const auto varOp = [&](TVarOp aOp) { return MakeVarOp(aOp, std::move(left), std::move(right), pos); };
        switch (aExpr.Op) {
        case TTok::Plus:
        case TTok::Minus:
        case TTok::Star: {
            const TIntOp intOp = aExpr.Op == TTok::Plus    ? TIntOp::Add
                                 : aExpr.Op == TTok::Minus ? TIntOp::Subtract
                                                           : TIntOp::Multiply;
            const TFloatOp floatOp = aExpr.Op == TTok::Plus    ? TFloatOp::Add
                                     : aExpr.Op == TTok::Minus ? TFloatOp::Subtract
                                                               : TFloatOp::Multiply;
            if (ints) {
                return MakeIntOp(intOp, std::move(left), std::move(right), IntResult(l, r), pos);
            }
            if (numbers) {
                return MakeFloatOp(floatOp, ToFloat(std::move(left)), ToFloat(std::move(right)), pos);
            }
            if (aExpr.Op == TTok::Plus && l->IsStringLike() && r->IsStringLike()) {
                return MakeConcat(std::move(left), std::move(right), pos);
            }
            if (sets) {
                const TSetOp setOp = aExpr.Op == TTok::Plus    ? TSetOp::Union
                                     : aExpr.Op == TTok::Minus ? TSetOp::Difference
                                                               : TSetOp::Intersection;
                const TScriptType* type = l->Element ? l : r;
                return MakeSetOp(setOp, std::move(left), std::move(right), type, pos);
            }
            if (variant) {
                return varOp(aExpr.Op == TTok::Plus    ? TVarOp::Add
                             : aExpr.Op == TTok::Minus ? TVarOp::Subtract
                                                       : TVarOp::Multiply);
            }
            break;
        }
        case TTok::Slash:
            if (numbers) {
                return MakeFloatOp(TFloatOp::Divide, ToFloat(std::move(left)), ToFloat(std::move(right)),
                                   pos);
            }
            if (variant) {
                return varOp(TVarOp::Divide);
            }
            break;
        case TTok::KwDiv:
        case TTok::KwMod:
        case TTok::KwShl:
        case TTok::KwShr: {
            const TIntOp intOp = aExpr.Op == TTok::KwDiv   ? TIntOp::Div
                                 : aExpr.Op == TTok::KwMod ? TIntOp::Mod
                                 : aExpr.Op == TTok::KwShl ? TIntOp::Shl
                                                           : TIntOp::Shr;
            if (ints) {
                const TScriptType* type = intOp == TIntOp::Shl || intOp == TIntOp::Shr
                                              ? (l->Bits >= 64 ? B().Int64 : B().Integer)
                                              : IntResult(l, r);
                return MakeIntOp(intOp, std::move(left), std::move(right), type, pos);
            }
            if (variant) {
                return varOp(aExpr.Op == TTok::KwDiv   ? TVarOp::IntDivide
                             : aExpr.Op == TTok::KwMod ? TVarOp::Modulus
                             : aExpr.Op == TTok::KwShl ? TVarOp::Shl
                                                       : TVarOp::Shr);
            }
            break;
        }
        case TTok::KwAnd:
        case TTok::KwOr:
        case TTok::KwXor: {
            if (bools) {
                return MakeBoolOp(aExpr.Op == TTok::KwAnd  ? TBoolOp::And
                                  : aExpr.Op == TTok::KwOr ? TBoolOp::Or
                                                           : TBoolOp::Xor,
                                  std::move(left), std::move(right), pos);
            }
            if (ints) {
                return MakeIntOp(aExpr.Op == TTok::KwAnd  ? TIntOp::And
                                 : aExpr.Op == TTok::KwOr ? TIntOp::Or
                                                          : TIntOp::Xor,
                                 std::move(left), std::move(right), IntResult(l, r), pos);
            }
            if (variant) {
                return varOp(aExpr.Op == TTok::KwAnd  ? TVarOp::And
                             : aExpr.Op == TTok::KwOr ? TVarOp::Or
                                                      : TVarOp::Xor);
            }
            break;
        }
        case TTok::Equal:
        case TTok::NotEqual:
        case TTok::Less:
        case TTok::LessEqual:
        case TTok::Greater:
        case TTok::GreaterEqual:
            return Comparison(aExpr, std::move(left), std::move(right));
        case TTok::KwIn:
            if (!l->IsOrdinal() || r->Kind != TTypeKind::Set) {
                Error(pos, QStringLiteral("Operator not applicable to this operand type"));
                return ErrorExpr(pos);
            }
            if (r->Element && !OrdinalsCompatible(l, r->Element)) {
                Error(pos, QStringLiteral("Incompatible types: '%1' and '%2'")
                               .arg(r->Element->DisplayName(), l->DisplayName()));
                return ErrorExpr(pos);
            }
            return MakeIn(std::move(left), std::move(right), pos);
        default:
            break;
        }
        Error(pos, QStringLiteral("Operator not applicable to these operand types ('%1' and '%2')")
                       .arg(l->DisplayName(), r->DisplayName()));
        return ErrorExpr(pos);
    }

    TCodeExprPtr Comparison(const TAstExpr& aExpr, TCodeExprPtr aLeft, TCodeExprPtr aRight) {
        const TScriptType* l = aLeft->Type;
        const TScriptType* r = aRight->Type;
        TCompareOp op = TCompareOp::Equal;
        switch (aExpr.Op) {
        case TTok::NotEqual:
            op = TCompareOp::NotEqual;
            break;
        case TTok::Less:
            op = TCompareOp::Less;
            break;
        case TTok::LessEqual:
            op = TCompareOp::LessEqual;
            break;
        case TTok::Greater:
            op = TCompareOp::Greater;
            break;
        case TTok::GreaterEqual:
            op = TCompareOp::GreaterEqual;
            break;
        default:
            break;
        }
        const bool equality = op == TCompareOp::Equal || op == TCompareOp::NotEqual;
        std::optional<TCompareMode> mode;
        if (l->Kind == TTypeKind::Integer && r->Kind == TTypeKind::Integer) {
            mode = TCompareMode::Integer;
        } else if (l->IsNumeric() && r->IsNumeric()) {
            aLeft = ToFloat(std::move(aLeft));
            aRight = ToFloat(std::move(aRight));
            mode = TCompareMode::Float;
        } else if (l->IsStringLike() && r->IsStringLike()) {
            mode = TCompareMode::String;
        } else if (l->Kind == TTypeKind::Boolean && r->Kind == TTypeKind::Boolean) {
            mode = TCompareMode::Boolean;
        } else if (l->Kind == TTypeKind::Enum && OrdinalsCompatible(l, r)) {
            mode = TCompareMode::Integer;
        } else if ((l->Kind == TTypeKind::Variant && r->FitsVariant()) ||
                   (r->Kind == TTypeKind::Variant && l->FitsVariant())) {
            mode = TCompareMode::Variant;
        } else if (IsClassLike(l) && IsClassLike(r) && equality) {
            mode = TCompareMode::Object;
        } else if (SetsCompatible(l, r) && op != TCompareOp::Less && op != TCompareOp::Greater) {
            mode = TCompareMode::Set;
        }
        if (!mode) {
            Error(
                aExpr.Pos,
                QStringLiteral("Incompatible types: '%1' and '%2'").arg(l->DisplayName(), r->DisplayName()));
            return ErrorExpr(aExpr.Pos);
        }
        return MakeCompare(op, *mode, std::move(aLeft), std::move(aRight), aExpr.Pos);
    }

    // ---- intrinsics ----

    TCodeExprPtr Intrinsic(TIntrinsic aKind, const std::vector<TAstExprPtr>* aArgs, const TScriptPos& aPos) {
        const size_t count = aArgs ? aArgs->size() : 0;
        const auto arity = [&](size_t aMin, size_t aMax) {
            if (count < aMin) {
                Error(aPos, QStringLiteral("Not enough actual parameters"));
                return false;
            }
            if (count > aMax) {
                Error((*aArgs)[aMax]->Pos, QStringLiteral("Too many actual parameters"));
                return false;
            }
            return true;
        };
        const auto arg = [&](size_t aIndex, const TScriptType* aExpected = nullptr) {
            return Expr(*(*aArgs)[aIndex], aExpected);
        };
        const auto argPos = [&](size_t aIndex) { return (*aArgs)[aIndex]->Pos; };
        const auto mismatch = [&](size_t aIndex) {
            Error(argPos(aIndex), QStringLiteral("Type mismatch in the arguments of this routine"));
            return ErrorExpr(aPos);
        };
        const auto make = [&](std::vector<TCodeExprPtr> aList, const TScriptType* aType,
                              const TScriptType* aElement = nullptr) {
            // An argument that already failed (an undeclared name) was reported; the call is not
            // built, or folding it would evaluate the error's empty value.
            for (const TCodeExprPtr& item : aList) {
                if (item && item->Type->Kind == TTypeKind::Error) {
                    return ErrorExpr(aPos);
                }
            }
            return MakeIntrinsic(aKind, std::move(aList), aType, aElement, aPos);
        };
        std::vector<TCodeExprPtr> list;
        switch (aKind) {
        case TIntrinsic::Exit:
        case TIntrinsic::Break:
        case TIntrinsic::Continue:
            Error(aPos, QStringLiteral("'%1' is a statement, not a value")
                            .arg(aKind == TIntrinsic::Exit    ? QStringLiteral("Exit")
                                 : aKind == TIntrinsic::Break ? QStringLiteral("Break")
                                                              : QStringLiteral("Continue")));
            return ErrorExpr(aPos);
        case TIntrinsic::Length: {
            if (!arity(1, 1)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr value = arg(0);
            if (!value->Type->IsStringLike() && !value->Type->IsArray()) {
                return value->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            if (value->Type->Kind == TTypeKind::StaticArray) {
                return MakeConst(TVariant(value->Type->High - value->Type->Low + 1), B().Integer, aPos);
            }
            list.push_back(std::move(value));
            return make(std::move(list), B().Integer);
        }
        case TIntrinsic::High:
        case TIntrinsic::Low: {
            if (!arity(1, 1)) {
                return ErrorExpr(aPos);
            }
            const bool high = aKind == TIntrinsic::High;
            const TScriptType* named =
                (*aArgs)[0]->Kind == TAstExprKind::Name ? LookupType((*aArgs)[0]->Name) : nullptr;
            if (named && named->IsOrdinal()) {
                return MakeConst(MakeOrdinal(named, high ? named->High : named->Low), named, aPos);
            }
            if (named && named->Kind == TTypeKind::StaticArray) {
                return MakeConst(MakeOrdinal(named->IndexType, high ? named->High : named->Low),
                                 named->IndexType, aPos);
            }
            TCodeExprPtr value = arg(0);
            const TScriptType* type = value->Type;
            if (type->Kind == TTypeKind::StaticArray) {
                return MakeConst(MakeOrdinal(type->IndexType, high ? type->High : type->Low), type->IndexType,
                                 aPos);
            }
            if (type->IsOrdinal()) {
                return MakeConst(MakeOrdinal(type, high ? type->High : type->Low), type, aPos);
            }
            if (!type->IsArray() && type->Kind != TTypeKind::String) {
                return type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            list.push_back(std::move(value));
            return make(std::move(list), B().Integer);
        }
        case TIntrinsic::SetLength: {
            if (!arity(2, 2)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr target = arg(0);
            const TScriptType* type = target->Type;
            if (type->Kind == TTypeKind::Error) {
                return ErrorExpr(aPos);
            }
            if (type->Kind != TTypeKind::String && type->Kind != TTypeKind::DynArray) {
                return mismatch(0);
            }
            if (!target->IsAddressable || IsReadOnly(*(*aArgs)[0])) {
                Error(argPos(0), QStringLiteral("Variable required"));
                return ErrorExpr(aPos);
            }
            list.push_back(std::move(target));
            list.push_back(Convert(arg(1), B().Int64, argPos(1)));
            return make(std::move(list), B().Void,
                        type->Kind == TTypeKind::DynArray ? type->Element : nullptr);
        }
        case TIntrinsic::Inc:
        case TIntrinsic::Dec: {
            if (!arity(1, 2)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr target = arg(0);
            if (target->Type->Kind == TTypeKind::Error) {
                return ErrorExpr(aPos);
            }
            if (!target->Type->IsOrdinal()) {
                Error(argPos(0), QStringLiteral("Ordinal type required"));
                return ErrorExpr(aPos);
            }
            if (!target->IsAddressable || IsReadOnly(*(*aArgs)[0]) || IsLoopVariable(*(*aArgs)[0])) {
                Error(argPos(0), QStringLiteral("Variable required"));
                return ErrorExpr(aPos);
            }
            list.push_back(std::move(target));
            if (count > 1) {
                list.push_back(Convert(arg(1), B().Int64, argPos(1)));
            }
            return make(std::move(list), B().Void);
        }
        case TIntrinsic::Ord: {
            if (!arity(1, 1)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr value = arg(0);
            if (!value->Type->IsOrdinal()) {
                return value->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            const TScriptType* type =
                value->Type->Kind == TTypeKind::Integer && value->Type->Bits >= 64 ? B().Int64 : B().Integer;
            return MakeConvert(TConvert::OrdToInt, std::move(value), type);
        }
        case TIntrinsic::Chr: {
            if (!arity(1, 1)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr value = arg(0);
            if (value->Type->Kind != TTypeKind::Integer) {
                return value->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            return MakeConvert(TConvert::OrdToChar, std::move(value), B().Char);
        }
        case TIntrinsic::Succ:
        case TIntrinsic::Pred: {
            if (!arity(1, 1)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr value = arg(0);
            if (!value->Type->IsOrdinal()) {
                return value->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            const TScriptType* type = value->Type;
            list.push_back(std::move(value));
            return make(std::move(list), type);
        }
        case TIntrinsic::Odd: {
            if (!arity(1, 1)) {
                return ErrorExpr(aPos);
            }
            list.push_back(Convert(arg(0), B().Int64, argPos(0)));
            return make(std::move(list), B().Boolean);
        }
        case TIntrinsic::Copy: {
            if (!arity(2, 3)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr source = arg(0);
            const TScriptType* type = source->Type;
            if (type->Kind == TTypeKind::Error) {
                return ErrorExpr(aPos);
            }
            const bool array = type->Kind == TTypeKind::DynArray || type->Kind == TTypeKind::OpenArray;
            if (!type->IsStringLike() && !array) {
                return mismatch(0);
            }
            list.push_back(std::move(source));
            list.push_back(Convert(arg(1), B().Int64, argPos(1)));
            if (count > 2) {
                list.push_back(Convert(arg(2), B().Int64, argPos(2)));
            }
            if (array) {
                TScriptType* result = Table().Make(TTypeKind::DynArray, QString());
                result->Element = type->Element;
                return make(std::move(list), result, type->Element);
            }
            return make(std::move(list), B().String);
        }
        case TIntrinsic::Delete: {
            if (!arity(3, 3)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr target = arg(0);
            if (target->Type->Kind != TTypeKind::String) {
                return target->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            if (!target->IsAddressable || IsReadOnly(*(*aArgs)[0])) {
                Error(argPos(0), QStringLiteral("Variable required"));
                return ErrorExpr(aPos);
            }
            list.push_back(std::move(target));
            list.push_back(Convert(arg(1), B().Int64, argPos(1)));
            list.push_back(Convert(arg(2), B().Int64, argPos(2)));
            return make(std::move(list), B().Void);
        }
        case TIntrinsic::Insert: {
            if (!arity(3, 3)) {
                return ErrorExpr(aPos);
            }
            list.push_back(Convert(arg(0), B().String, argPos(0)));
            TCodeExprPtr target = arg(1);
            if (target->Type->Kind != TTypeKind::String) {
                return target->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(1);
            }
            if (!target->IsAddressable || IsReadOnly(*(*aArgs)[1])) {
                Error(argPos(1), QStringLiteral("Variable required"));
                return ErrorExpr(aPos);
            }
            list.push_back(std::move(target));
            list.push_back(Convert(arg(2), B().Int64, argPos(2)));
            return make(std::move(list), B().Void);
        }
        case TIntrinsic::Assigned: {
            if (!arity(1, 1)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr value = arg(0);
            if (!IsClassLike(value->Type) && value->Type->Kind != TTypeKind::DynArray) {
                return value->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            list.push_back(std::move(value));
            return make(std::move(list), B().Boolean);
        }
        case TIntrinsic::Abs:
        case TIntrinsic::Sqr: {
            if (!arity(1, 1)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr value = arg(0);
            if (value->Type->Kind == TTypeKind::Variant) {
                value = MakeConvert(TConvert::VarToFloat, std::move(value), B().Double);
            }
            if (!value->Type->IsNumeric()) {
                return value->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            const TScriptType* type =
                value->Type->Kind == TTypeKind::Integer ? IntResult(value->Type, value->Type) : B().Double;
            list.push_back(std::move(value));
            return make(std::move(list), type);
        }
        case TIntrinsic::Max:
        case TIntrinsic::Min: {
            if (!arity(2, 2)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr a = arg(0);
            TCodeExprPtr b = arg(1);
            if (!a->Type->IsNumeric() || !b->Type->IsNumeric()) {
                if (a->Type->Kind == TTypeKind::Error || b->Type->Kind == TTypeKind::Error) {
                    return ErrorExpr(aPos);
                }
                return mismatch(a->Type->IsNumeric() ? 1 : 0);
            }
            const TScriptType* type = nullptr;
            if (a->Type->Kind == TTypeKind::Integer && b->Type->Kind == TTypeKind::Integer) {
                type = IntResult(a->Type, b->Type);
            } else {
                a = ToFloat(std::move(a));
                b = ToFloat(std::move(b));
                type = B().Double;
            }
            list.push_back(std::move(a));
            list.push_back(std::move(b));
            return make(std::move(list), type);
        }
        case TIntrinsic::Include:
        case TIntrinsic::Exclude: {
            if (!arity(2, 2)) {
                return ErrorExpr(aPos);
            }
            TCodeExprPtr target = arg(0);
            if (target->Type->Kind != TTypeKind::Set) {
                return target->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
            }
            if (!target->IsAddressable || IsReadOnly(*(*aArgs)[0])) {
                Error(argPos(0), QStringLiteral("Variable required"));
                return ErrorExpr(aPos);
            }
            TCodeExprPtr element = arg(1);
            if (!element->Type->IsOrdinal() ||
                (target->Type->Element && !OrdinalsCompatible(element->Type, target->Type->Element))) {
                return element->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(1);
            }
            list.push_back(std::move(target));
            list.push_back(std::move(element));
            return make(std::move(list), B().Void);
        }
        case TIntrinsic::Random:
            if (!arity(0, 1)) {
                return ErrorExpr(aPos);
            }
            if (count == 1) {
                list.push_back(Convert(arg(0), B().Int64, argPos(0)));
                return make(std::move(list), B().Integer);
            }
            return make(std::move(list), B().Double);
        case TIntrinsic::Randomize:
            if (!arity(0, 0)) {
                return ErrorExpr(aPos);
            }
            return make(std::move(list), B().Void);
        case TIntrinsic::None:
            break;
        }
        return ErrorExpr(aPos);
    }

    bool IsReadOnly(const TAstExpr& aExpr) const {
        const TSymbol* root = RootSymbol(aExpr);
        return root && root->ReadOnly;
    }
};

} // namespace

std::shared_ptr<const TScriptProgram> ScriptCompile(const QString& aSource,
                                                    TScriptEnvironmentPtr aEnvironment) {
    if (!aEnvironment) {
        aEnvironment = std::make_shared<TScriptEnvironment>();
    }
    return TCompiler(std::move(aEnvironment)).Compile(aSource);
}
