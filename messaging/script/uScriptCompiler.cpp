/*
 * Compiles script source into a TScriptProgram. The source is parsed into a syntax tree, a routine
 * named "main" becomes the first routine, and the host environment's variables are entered as
 * globals into the outermost scope. Top-level declarations are then processed in order, with
 * routine headers declared as they come and their bodies deferred. Because of that deferral, every
 * top-level name exists before any body is compiled, and the main block is compiled last. Scopes
 * form a stack of case-insensitive hash maps, and fRoutine points at the routine being compiled or
 * is null at top level, which decides whether a variable becomes a global or a local slot. Errors
 * are collected in fMessages, deduplicated and capped, then sorted by source offset and thrown
 * together as EScriptCompileError.
 */
#include "uScriptCompiler.h"

#include "uLogger.h"
#include "uScriptCompilerImpl.h"
#include "uScriptLimits.h"
#include "uScriptParser.h"

#include <algorithm>

std::shared_ptr<const TScriptProgram> TScriptCompiler::Compile(const QString& aSource) {
    try {
        // A compile error with its messages passes through unchanged. Any other exception becomes
        // an internal error at the last position reached and is reported together with the
        // messages collected so far.
        return CompileChecked(aSource);
    } catch (const EScriptCompileError&) {
        throw;
    } catch (const Exception& e) {
        InternalError(fLastPos, e.Message());
    } catch (const std::exception& e) {
        InternalError(fLastPos, QString::fromLocal8Bit(e.what()));
    } catch (const TCompileStopped&) {
    }
    throw EScriptCompileError(fMessages);
}

void TScriptCompiler::InternalError(const TScriptPos& aPos, const QString& aWhat) {
    // The user reads a compiler message at the place the compile had reached; the fault itself is
    // ours, so it goes to the log too.
    const TScriptPos pos = aPos.IsKnown() ? aPos : TScriptPos{1, 1, 0};
    // The message is pushed directly rather than through Error, so it skips the duplicate check
    // and never raises the stop itself.
    Logger().Error(QStringLiteral("Internal fault of the script compiler at line %1, column %2: %3")
                       .arg(pos.Line)
                       .arg(pos.Column)
                       .arg(aWhat));
    fMessages.push_back(
        TScriptMessage{pos, QStringLiteral("Internal error of the script compiler: %1").arg(aWhat)});
}

std::shared_ptr<const TScriptProgram> TScriptCompiler::CompileChecked(const QString& aSource) {
    const TAstProgram ast = ScriptParseProgram(aSource);
    fProgram = std::make_shared<TScriptProgram>();
    fProgram->Environment = fEnv;
    auto main = std::make_unique<TCodeRoutine>();
    main->Name = QStringLiteral("main");
    main->HasBody = true;
    // Main is pushed while Routines is still empty, so it is the first routine.
    TCodeRoutine* mainCode = main.get();
    fProgram->Routines.push_back(std::move(main));
    // Host variables share this outermost scope with the script's top-level declarations, so a
    // script name equal to a host variable's name is reported as a duplicate identifier.
    fScopes.emplace_back();
    for (const TScriptHostVariable& variable : fEnv->Variables()) {
        TSymbol symbol;
        symbol.Kind = TSymbol::TKind::Global;
        symbol.Type = variable.Type;
        // Host variables take the first global slots, in the environment's order, and are marked
        // as host-owned.
        symbol.Slot = AddGlobal(variable.Name, variable.Type, true);
        fScopes.back().insert(variable.Name.toLower(), symbol);
    }
    try {
        // Each entry pairs a routine body to compile with its code object. Bodies are compiled
        // only after all declarations, so a body can call a routine declared after it.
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
        // The main block gets a routine context, so any slots it allocates belong to main.
        // Top-level variables were declared while fRoutine was null and are therefore globals.
        fRoutine = &context;
        mainCode->Body = Block(ast.Main->Body, ast.Main->Pos);
        fRoutine = nullptr;
        // Frame sizes are computed only after every body has been compiled, once all slots are
        // known.
        for (const auto& routine : fProgram->Routines) {
            if (!routine->HasBody) {
                Error(routine->Pos,
                      QStringLiteral("Unsatisfied forward declaration: '%1'").arg(routine->Signature.Name));
            }
            routine->ComputeFrameBytes();
        }
    } catch (const TCompileStopped&) {
    }
    if (!fMessages.empty()) {
        // A stable sort keeps messages at the same offset in the order they were found.
        std::stable_sort(
            fMessages.begin(), fMessages.end(),
            [](const TScriptMessage& a, const TScriptMessage& b) { return a.Pos.Offset < b.Pos.Offset; });
        throw EScriptCompileError(fMessages);
    }
    return fProgram;
}

const TScriptType* TScriptCompiler::LookupType(const QString& aName) {
    // Either a host type or a script type declaration qualifies. Any other name yields null, and
    // the caller reports it.
    const TLookup found = Lookup(aName);
    if (found.Kind == TLookup::TKind::Type) {
        return found.Type;
    }
    if (found.Kind == TLookup::TKind::Symbol && found.Symbol->Kind == TSymbol::TKind::Type) {
        return found.Symbol->Type;
    }
    return nullptr;
}

std::optional<std::pair<TVariant, const TScriptType*>> TScriptCompiler::ConstantOf(const TAstExpr& aExpr) {
    TCodeExprPtr expr = Expr(aExpr);
    // An expression of the error type was reported already, so it fails without a second message.
    if (expr->Type->Kind == TTypeKind::Error) {
        return std::nullopt;
    }
    if (!expr->IsConstant) {
        Error(aExpr.Pos, QStringLiteral("Constant expression expected"));
        return std::nullopt;
    }
    // Evaluation uses the same constant frame as folding.
    TFrame frame{fConstRun, nullptr, nullptr, nullptr};
    return std::make_pair(expr->Eval(frame), expr->Type);
}

void TScriptCompiler::Error(const TScriptPos& aPos, const QString& aText) {
    // A message with the same offset and text as an earlier one is dropped. The message that
    // reaches kMaxMessages is kept before compiling stops.
    for (const TScriptMessage& message : fMessages) {
        if (message.Pos.Offset == aPos.Offset && message.Text == aText) {
            return;
        }
    }
    fMessages.push_back(TScriptMessage{aPos, aText});
    if (fMessages.size() >= kMaxMessages) {
        throw TCompileStopped();
    }
}

void TScriptCompiler::CheckStack(const TScriptPos& aPos) {
    // The last known position is remembered, so an internal error can be placed where compiling
    // had reached.
    if (aPos.IsKnown()) {
        fLastPos = aPos;
    }
    if (fStack.Exceeded()) {
        Error(aPos, QStringLiteral("Stack overflow"));
        throw TCompileStopped();
    }
}

void TScriptCompiler::DeclareEnumValue(const QString& aName, const TScriptPos& aPos, const TScriptType* aType,
                                       qint64 aOrdinal) {
    // An enumeration value is a typed constant whose value is its ordinal.
    TSymbol symbol;
    symbol.Kind = TSymbol::TKind::Const;
    symbol.Type = aType;
    symbol.Value = TVariant(aOrdinal);
    Declare(aName, symbol, aPos);
}

void TScriptCompiler::Declare(const QString& aName, const TSymbol& aSymbol, const TScriptPos& aPos) {
    // Only the innermost scope is checked, so a local may shadow a global. Names are compared in
    // lower case, and on a duplicate the first symbol is kept.
    QHash<QString, TSymbol>& scope = fScopes.back();
    const QString key = aName.toLower();
    if (scope.contains(key)) {
        Error(aPos, QStringLiteral("Duplicate identifier '%1'").arg(aName));
        return;
    }
    scope.insert(key, aSymbol);
}

TScriptCompiler::TLookup TScriptCompiler::Lookup(const QString& aName) const {
    TLookup result;
    const QString key = aName.toLower();
    // Scopes are searched from innermost outward. Script names shadow host constants, host
    // routines, host types and intrinsics, which are tried in that order after the scopes.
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

int TScriptCompiler::AddGlobal(const QString& aName, const TScriptType* aType, bool aHost) {
    fProgram->Globals.push_back(TScriptProgram::TGlobal{aName, aType, aHost});
    // The slot is the global's index in Globals.
    return int(fProgram->Globals.size()) - 1;
}

int TScriptCompiler::NewSlot(const TScriptType* aType) {
    // A slot can only be allocated while a routine is being compiled, since it goes into that
    // routine's slot types.
    fRoutine->Code->SlotTypes.push_back(aType);
    return int(fRoutine->Code->SlotTypes.size()) - 1;
}

void TScriptCompiler::Declaration(const TAstDecl& aDecl) {
    switch (aDecl.Kind) {
    case TAstDeclKind::Const: {
        TSymbol symbol;
        symbol.Kind = TSymbol::TKind::Const;
        // A typed constant goes through Initializer, so it converts to the declared type and may
        // be an array literal.
        if (aDecl.Type) {
            symbol.Type = Resolve(*aDecl.Type);
            TCodeExprPtr value = Initializer(*aDecl.Value, symbol.Type);
            if (!value->IsConstant && value->Type->Kind != TTypeKind::Error) {
                Error(aDecl.Value->Pos, QStringLiteral("Constant expression expected"));
            }
            TFrame frame{fConstRun, nullptr, nullptr, nullptr};
            // A value that failed (reported already) makes the constant one of the quiet error
            // type, as an untyped one that failed: reading from it is not folded from a value of
            // another kind than its type, and gives no follow-on messages.
            if (value->IsConstant && value->Type->Kind != TTypeKind::Error) {
                symbol.Value = value->Eval(frame);
            } else {
                symbol.Type = B().Error;
            }
        } else {
            // An untyped constant takes the type of its own expression. On failure it gets the
            // error type and an empty value.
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
        // With no routine being compiled, the variable is a global, and its initialiser is stored
        // for the program to assign to its slot.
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
            // A local's initialiser becomes an assignment in fLocalInits. CompileRoutineBody puts
            // these before the body's statements, so they run in declaration order on each call.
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
    // Routine declarations are handled by DeclareRoutine.
    case TAstDeclKind::Routine:
        break;
    }
}

// The value of an initialised variable or a typed constant; "(a, b)" fills an array.
TCodeExprPtr TScriptCompiler::Initializer(const TAstExpr& aValue, const TScriptType* aType) {
    if (aValue.Kind != TAstExprKind::ArrayLit) {
        // The target type is passed to Expr as well as to Convert.
        return Convert(Expr(aValue, aType), aType, aValue.Pos);
    }
    if (aType->Kind != TTypeKind::StaticArray) {
        if (aType->Kind != TTypeKind::Error) {
            Error(aValue.Pos, QStringLiteral("Array constant for a type that is not a static array"));
        }
        return ErrorExpr(aValue.Pos);
    }
    // The literal must list exactly one item per index. For array[1..3] that means three items,
    // each checked against the element type, and nested literals fill arrays of arrays.
    const qint64 count = aType->OrdinalCount(kScriptMaxStaticArrayItems);
    if (qint64(aValue.Args.size()) != count) {
        Error(aValue.Pos, QStringLiteral("Number of elements (%1) differs from declaration (%2)")
                              .arg(aValue.Args.size())
                              .arg(count));
        return ErrorExpr(aValue.Pos);
    }
    std::vector<TCodeExprPtr> elements;
    for (const TAstExprPtr& element : aValue.Args) {
        elements.push_back(Initializer(*element, aType->Element));
    }
    return Fold(MakeArrayCtor(std::move(elements), aType, aValue.Pos));
}

TScriptSignature TScriptCompiler::Signature(const TAstRoutineHeader& aHeader) {
    TScriptSignature signature;
    signature.Name = aHeader.Name;
    for (const TAstParam& param : aHeader.Params) {
        TScriptParamInfo info;
        info.Name = param.Name;
        info.Mode = param.Mode;
        // A parameter declared as a dynamic array becomes an open array of the same element type,
        // so Convert accepts any dynamic, static or open array with that element type.
        if (param.Type->Kind == TAstTypeKind::DynArray) {
            TScriptType* open = Table().Make(TTypeKind::OpenArray, QString());
            open->Element = Resolve(*param.Type->Element);
            info.Type = open;
        } else {
            info.Type = Resolve(*param.Type);
        }
        // A default value must convert to the parameter type and be constant. It is still
        // evaluated when the parameter is by reference, after that error has been reported.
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

void TScriptCompiler::DeclareRoutine(const TAstRoutine& aRoutine,
                                     std::vector<std::pair<const TAstRoutine*, TCodeRoutine*>>& aBodies) {
    const TAstRoutineHeader& header = aRoutine.Header;
    // A routine in the outermost scope with no body yet, met again by a declaration that is not
    // itself forward, is the implementation of an earlier forward declaration.
    const auto existing = fScopes.front().find(header.Name.toLower());
    if (existing != fScopes.front().end() && existing->Kind == TSymbol::TKind::Routine &&
        !existing->Routine->HasBody && !aRoutine.Forward) {
        TCodeRoutine* code = existing->Routine;
        // The implementation may omit its parameters and result. When either is given, the whole
        // signature must match the forward one, ignoring case.
        if (!header.Params.empty() || header.Result) {
            const TScriptSignature signature = Signature(header);
            if (signature.ToString().compare(code->Signature.ToString(), Qt::CaseInsensitive) != 0) {
                Error(
                    header.Pos,
                    QStringLiteral("Declaration of '%1' differs from previous declaration").arg(header.Name));
            }
        }
        code->HasBody = true;
        aBodies.emplace_back(&aRoutine, code);
        return;
    }
    auto code = std::make_unique<TCodeRoutine>();
    code->Name = header.Name;
    // The index is the routine's position in Routines.
    code->Index = int(fProgram->Routines.size());
    code->Pos = header.Pos;
    code->Signature = Signature(header);
    code->HasBody = !aRoutine.Forward;
    TSymbol symbol;
    symbol.Kind = TSymbol::TKind::Routine;
    symbol.Routine = code.get();
    symbol.Type = code->Signature.Result;
    Declare(header.Name, symbol, header.Pos);
    // A forward declaration queues no body, so HasBody stays false until its implementation
    // appears, or the final check reports it.
    if (!aRoutine.Forward) {
        aBodies.emplace_back(&aRoutine, code.get());
    }
    fProgram->Routines.push_back(std::move(code));
}

void TScriptCompiler::CompileRoutineBody(const TAstRoutine& aRoutine, TCodeRoutine& aCode) {
    TRoutineContext context;
    context.Code = &aCode;
    fRoutine = &context;
    // Each body gets a fresh scope for its parameters, Result and local declarations, and leftover
    // local initialisers from a previous routine are cleared.
    fScopes.emplace_back();
    fLocalInits.clear();
    aCode.ParamSlots.clear();
    const std::vector<TAstParam>& astParams = aRoutine.Header.Params;
    for (size_t i = 0; i < aCode.Signature.Params.size(); ++i) {
        const TScriptParamInfo& param = aCode.Signature.Params[i];
        // When the implementation header omits its parameters, messages about them point at the
        // header.
        const TScriptPos pos = i < astParams.size() ? astParams[i].Pos : aRoutine.Header.Pos;
        TSymbol symbol;
        symbol.Type = param.Type;
        // By-reference parameters are numbered separately through RefCount, while value parameters
        // take local slots, read-only for const. ParamSlots keeps each parameter's slot in
        // whichever numbering applies.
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
        // Result is declared after the parameters, so a parameter named Result is reported as a
        // duplicate.
        Declare(QStringLiteral("Result"), result, aRoutine.Header.Pos);
    }
    for (const TAstDecl& decl : aRoutine.Decls) {
        Declaration(decl);
    }
    // The local initialisers come first in the body, followed by the block's statements.
    std::vector<TCodeStmtPtr> body = std::move(fLocalInits);
    fLocalInits.clear();
    body.push_back(Block(aRoutine.Body->Body, aRoutine.Body->Pos));
    aCode.Body = MakeBlock(std::move(body), aRoutine.Body->Pos);
    fScopes.pop_back();
    fRoutine = nullptr;
}

std::shared_ptr<const TScriptProgram> ScriptCompile(const QString& aSource,
                                                    TScriptEnvironmentPtr aEnvironment) {
    // A null environment is replaced by an empty one. Each call builds a fresh compiler.
    if (!aEnvironment) {
        aEnvironment = std::make_shared<TScriptEnvironment>();
    }
    return TScriptCompiler(std::move(aEnvironment)).Compile(aSource);
}
