// The script compiler's statements.
#include "uScriptCompilerImpl.h"

// Statements are compiled in order and empty ones are dropped, so "begin ; ; end" gives a block
// with no statements.
TCodeStmtPtr TScriptCompiler::Block(const std::vector<TAstStmtPtr>& aBody, const TScriptPos& aPos) {
    std::vector<TCodeStmtPtr> body;
    for (const TAstStmtPtr& stmt : aBody) {
        if (stmt->Kind != TAstStmtKind::Empty) {
            body.push_back(Statement(*stmt));
        }
    }
    return MakeBlock(std::move(body), aPos);
}

TCodeExprPtr TScriptCompiler::Condition(const TAstExpr& aExpr) {
    TCodeExprPtr cond = Expr(aExpr);
    const TTypeKind kind = cond->Type->Kind;
    // An Error-typed condition is passed through without a second message.
    if (kind == TTypeKind::Boolean || kind == TTypeKind::Error) {
        return cond;
    }
    if (kind == TTypeKind::Variant) {
        // A Variant condition is accepted and converted to Boolean at run time with VarToBool.
        return MakeConvert(TConvert::VarToBool, std::move(cond), B().Boolean);
    }
    Error(aExpr.Pos, QStringLiteral("Type of expression must be BOOLEAN"));
    return ErrorExpr(aExpr.Pos);
}

TCodeStmtPtr TScriptCompiler::LoopBody(const TAstStmt& aBody) {
    // The depth is raised only while the body compiles, so Break and Continue inside it are
    // accepted while ones after the loop are not. Nested loops raise it further.
    ++fRoutine->LoopDepth;
    TCodeStmtPtr body = Statement(aBody);
    --fRoutine->LoopDepth;
    return body;
}

TCodeStmtPtr TScriptCompiler::Statement(const TAstStmt& aStmt) {
    CheckStack(aStmt.Pos);
    switch (aStmt.Kind) {
    case TAstStmtKind::Empty:
        // An empty statement still compiles to an empty block, so callers always receive a node.
        return MakeBlock({}, aStmt.Pos);
    case TAstStmtKind::Compound:
        return Block(aStmt.Body, aStmt.Pos);
    case TAstStmtKind::Assign:
        return Assignment(aStmt);
    case TAstStmtKind::Call:
        return CallStatement(aStmt);
    case TAstStmtKind::If: {
        TCodeExprPtr cond = Condition(*aStmt.Cond);
        // Either branch may be absent, in which case a null statement is passed to MakeIf.
        TCodeStmtPtr then = aStmt.Then ? Statement(*aStmt.Then) : nullptr;
        TCodeStmtPtr otherwise = aStmt.Else ? Statement(*aStmt.Else) : nullptr;
        return MakeIf(std::move(cond), std::move(then), std::move(otherwise), aStmt.Pos);
    }
    case TAstStmtKind::While: {
        TCodeExprPtr cond = Condition(*aStmt.Cond);
        return MakeWhile(std::move(cond), LoopBody(*aStmt.Then), aStmt.Pos);
    }
    case TAstStmtKind::Repeat: {
        // A repeat body is a statement list, so it goes through Block with the depth raised by
        // hand rather than through LoopBody. The until condition is compiled after the depth is
        // restored.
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
        // A bare "raise" builds a raise with no object.
        if (!aStmt.Value) {
            return MakeRaise(nullptr, aStmt.Pos);
        }
        TCodeExprPtr object = Expr(*aStmt.Value);
        // A non-class value is reported, but the raise node is still built so compilation
        // continues.
        if (object->Type->Kind != TTypeKind::Class && object->Type->Kind != TTypeKind::Error) {
            Error(aStmt.Value->Pos, QStringLiteral("Class type required"));
        }
        return MakeRaise(std::move(object), aStmt.Pos);
    }
    }
    return MakeBlock({}, aStmt.Pos);
}

// The symbol a target like "r.a[1].b" starts from, when it is a plain name.
const TScriptCompiler::TSymbol* TScriptCompiler::RootSymbol(const TAstExpr& aExpr) const {
    // Member and index steps are followed through their left side; "r.a[1].b" goes b, [1], a, r.
    // Any other root, such as a call, gives null.
    const TAstExpr* current = &aExpr;
    while (current->Kind == TAstExprKind::Member || current->Kind == TAstExprKind::Index) {
        current = current->Left.get();
    }
    if (current->Kind != TAstExprKind::Name) {
        return nullptr;
    }
    const TLookup found = Lookup(current->Name);
    // Only script symbols are returned; host constants, host routines and intrinsics give null.
    return found.Kind == TLookup::TKind::Symbol ? found.Symbol : nullptr;
}

bool TScriptCompiler::IsLoopVariable(const TAstExpr& aExpr) const {
    // Loop variable names are stored lowercased, so "I" and "i" match. A current routine is
    // required.
    return fRoutine && aExpr.Kind == TAstExprKind::Name && fRoutine->LoopVars.contains(aExpr.Name.toLower());
}

TCodeExprPtr TScriptCompiler::Target(const TAstExpr& aExpr) {
    if (aExpr.Kind == TAstExprKind::Name && fRoutine) {
        const TLookup found = Lookup(aExpr.Name);
        // Inside a function, its own name on the left side means the result slot, not a call. This
        // applies only when the routine found is the one being compiled and ResultSlot >= 0.
        if (found.Kind == TLookup::TKind::Symbol && found.Symbol->Kind == TSymbol::TKind::Routine &&
            found.Symbol->Routine == fRoutine->Code && fRoutine->Code->ResultSlot >= 0) {
            // Assigning to the function's own name sets its result.
            return MakeLocal(fRoutine->Code->ResultSlot, fRoutine->Code->Signature.Result, aExpr.Pos);
        }
    }
    return Expr(aExpr);
}

TCodeStmtPtr TScriptCompiler::Assignment(const TAstStmt& aStmt) {
    TCodeExprPtr target = Target(*aStmt.Target);
    // The target type is the expected type, so "s := []" builds a set of the type of s, and "[1,
    // 2]" becomes an array for an array target.
    TCodeExprPtr value = Expr(*aStmt.Value, target->Type);
    // The value was compiled before this check, so its own errors are still reported when the
    // target failed.
    if (target->Type->Kind == TTypeKind::Error) {
        return MakeBlock({}, aStmt.Pos);
    }
    if (!target->IsAssignable) {
        Error(aStmt.Pos, QStringLiteral("Left side cannot be assigned to"));
        return MakeBlock({}, aStmt.Pos);
    }
    // Loop variables are checked first. Property targets skip the root-symbol check, while any
    // other target whose root symbol is ReadOnly is rejected.
    if (IsLoopVariable(*aStmt.Target)) {
        Error(aStmt.Pos, QStringLiteral("For loop control variable cannot be assigned to"));
    } else if (!target->IsProperty) {
        const TSymbol* root = RootSymbol(*aStmt.Target);
        if (root && root->ReadOnly) {
            Error(aStmt.Pos, QStringLiteral("Left side cannot be assigned to"));
        }
    }
    // The value is converted to the target type only after every check, just before the assignment
    // is built.
    value = Convert(std::move(value), target->Type, aStmt.Value->Pos);
    return MakeAssign(std::move(target), std::move(value), aStmt.Pos);
}

TCodeStmtPtr TScriptCompiler::CallStatement(const TAstStmt& aStmt) {
    const TAstExpr& expr = *aStmt.Value;
    // A call statement may be "F(x)" or a bare "F". Either way, the callee name is checked for
    // Exit, Break and Continue, which compile to flow nodes rather than calls.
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
    // Only call nodes may stand as statements; "x + 1;" is reported with its type.
    if (!code->IsCall && code->Type->Kind != TTypeKind::Error) {
        Error(expr.Pos, QStringLiteral("Statement expected, but expression of type '%1' found")
                            .arg(code->Type->DisplayName()));
    }
    return MakeExprStmt(std::move(code), aStmt.Pos);
}

TCodeStmtPtr TScriptCompiler::FlowStatement(TIntrinsic aKind, const TAstExpr& aExpr, const TScriptPos& aPos) {
    const size_t argCount = aExpr.Kind == TAstExprKind::Call ? aExpr.Args.size() : 0;
    if (aKind == TIntrinsic::Break || aKind == TIntrinsic::Continue) {
        if (argCount > 0) {
            Error(aExpr.Pos, QStringLiteral("Too many actual parameters"));
        }
        if (fRoutine->LoopDepth == 0) {
            Error(aExpr.Pos, QStringLiteral("BREAK or CONTINUE outside of loop"));
        }
        // The flow node is still built after an error, so the statement list stays complete.
        return MakeFlow(aKind == TIntrinsic::Break ? EFlow::Break : EFlow::Continue, aPos);
    }
    if (argCount == 0) {
        return MakeFlow(EFlow::Exit, aPos);
    }
    const TCodeRoutine* code = fRoutine->Code;
    // Exit with arguments needs a function (ResultSlot >= 0) and exactly one argument. Either
    // message is reported at the first argument's position.
    if (argCount > 1 || code->ResultSlot < 0) {
        Error(aExpr.Args[0]->Pos, code->ResultSlot < 0
                                      ? QStringLiteral("Exit with a value is only allowed in a function")
                                      : QStringLiteral("Too many actual parameters"));
        return MakeFlow(EFlow::Exit, aPos);
    }
    const TScriptType* resultType = code->Signature.Result;
    TCodeExprPtr value = Convert(Expr(*aExpr.Args[0], resultType), resultType, aExpr.Args[0]->Pos);
    // Exit(v) stores the converted v into the result slot and leaves the routine; in a function
    // returning Integer, "Exit(5)" sets the result to 5.
    return MakeExitWith(MakeLocal(code->ResultSlot, resultType, aPos), std::move(value), aPos);
}

TCodeStmtPtr TScriptCompiler::ForStatement(const TAstStmt& aStmt) {
    const TAstExpr& variable = *aStmt.Target;
    const TLookup found = Lookup(variable.Name);
    TCodeExprPtr target;
    // The control variable must be a local or global symbol that is not ReadOnly. Constants,
    // parameters and routines are rejected.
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
    // Without a valid variable, B().Error is used as the type, so from and to are still compiled
    // and their own errors reported.
    const TScriptType* type = target ? target->Type : B().Error;
    TCodeExprPtr from = Convert(Expr(*aStmt.Value, type), type, aStmt.Value->Pos);
    TCodeExprPtr to = Convert(Expr(*aStmt.Cond, type), type, aStmt.Cond->Pos);
    const QString key = variable.Name.toLower();
    // added records whether this loop put the name into LoopVars. An inner loop reusing the outer
    // variable's name does not remove the outer entry when it ends.
    const bool added = !fRoutine->LoopVars.contains(key);
    fRoutine->LoopVars.insert(key);
    TCodeStmtPtr body = LoopBody(*aStmt.Then);
    if (added) {
        fRoutine->LoopVars.remove(key);
    }
    // The body was compiled for its errors, but nothing is emitted when the control variable was
    // invalid.
    if (!target) {
        return MakeBlock({}, aStmt.Pos);
    }
    return MakeFor(std::move(target), std::move(from), std::move(to), aStmt.Downto, std::move(body),
                   aStmt.Pos);
}

// A case label's value: a constant of the selector's type.
std::optional<TVariant> TScriptCompiler::CaseLabel(const TAstExpr& aLabel, const TScriptType* aType) {
    // The label is converted to the selector type, then evaluated once at compile time through
    // fConstRun. A failing or non-constant label yields nullopt and is skipped by the caller.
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

TCodeStmtPtr TScriptCompiler::CaseStatement(const TAstStmt& aStmt) {
    TCodeExprPtr selector = Expr(*aStmt.Value);
    const TScriptType* type = selector->Type;
    const bool strings = type->Kind == TTypeKind::String;
    if (!strings && !type->IsOrdinal() && type->Kind != TTypeKind::Error) {
        Error(aStmt.Value->Pos, QStringLiteral("Ordinal type required"));
    }
    std::vector<TCaseLabel> labels;
    std::vector<TCodeStmtPtr> branches;
    for (const TAstCaseBranch& branch : aStmt.Branches) {
        // index is the position this branch will take in branches. It is read before the push at
        // the end of the loop, which links labels and branches as two parallel lists.
        const int index = int(branches.size());
        for (const TAstExprPtr& label : branch.Labels) {
            const bool range = label->Kind == TAstExprKind::Range;
            const auto low = CaseLabel(range ? *label->Left : *label, type);
            // A single label uses the same value for both ends, so "3:" becomes Low 3 and High 3.
            const auto high = range ? CaseLabel(*label->Right, type) : low;
            if (!low || !high) {
                continue;
            }
            TCaseLabel entry;
            entry.Branch = index;
            if (strings) {
                // A string range is reported, but the label still keeps the text of its low end.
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
    // The else part stays null when absent, so "no else" is distinguishable from an empty one.
    TCodeStmtPtr otherwise = aStmt.HasElse ? Block(aStmt.ElseBody, aStmt.Pos) : nullptr;
    return MakeCase(std::move(selector), strings, std::move(labels), std::move(branches),
                    std::move(otherwise), aStmt.Pos);
}

// One handler is built per class clause, followed by an else handler. When there are no class
// clauses, a single handler is built from the whole except part.
TCodeStmtPtr TScriptCompiler::TryExcept(const TAstStmt& aStmt) {
    TCodeStmtPtr body = Block(aStmt.Body, aStmt.Pos);
    std::vector<TExceptHandler> handlers;
    for (const TAstHandler& handler : aStmt.Handlers) {
        TExceptHandler entry;
        const TScriptType* type = LookupType(handler.ClassName);
        // An unknown or non-class handler type is reported, and that handler is dropped.
        if (!type || type->Kind != TTypeKind::Class) {
            Error(handler.Pos, type ? QStringLiteral("Class type required")
                                    : QStringLiteral("Undeclared identifier: '%1'").arg(handler.ClassName));
            continue;
        }
        entry.Class = type->Class;
        // Each handler gets its own scope, so its variable is visible only inside its body and is
        // removed afterwards.
        fScopes.emplace_back();
        if (!handler.VarName.isEmpty()) {
            TSymbol symbol;
            symbol.Kind = TSymbol::TKind::Local;
            symbol.Type = type;
            // The same new slot is stored in both the handler entry and the declared symbol, so
            // the handler's variable and the body's references to it share one slot.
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
    // Without class clauses, the except part is a plain statement list in aStmt.Handler and
    // becomes a handler with no class.
    if (aStmt.Handlers.empty()) {
        TExceptHandler entry;
        entry.Body = Block(aStmt.Handler, aStmt.Pos);
        handlers.push_back(std::move(entry));
    }
    return MakeTryExcept(std::move(body), std::move(handlers), aStmt.Pos);
}

bool TScriptCompiler::IsReadOnly(const TAstExpr& aExpr) const {
    // True only when the target's root name is a script symbol marked ReadOnly; other roots give
    // false.
    const TSymbol* root = RootSymbol(aExpr);
    return root && root->ReadOnly;
}
