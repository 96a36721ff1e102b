// The script compiler's expressions and operators.
#include "uScriptCompilerImpl.h"

TCodeExprPtr TScriptCompiler::Expr(const TAstExpr& aExpr, const TScriptType* aExpected) {
    CheckStack(aExpr.Pos);
    TCodeExprPtr result = RawExpr(aExpr, aExpected);
    if (result->IsConstant && result->Type->Kind != TTypeKind::Error) {
        result = Fold(std::move(result));
    }
    return result;
}

TCodeExprPtr TScriptCompiler::RawExpr(const TAstExpr& aExpr, const TScriptType* aExpected) {
    switch (aExpr.Kind) {
    case TAstExprKind::IntLit: {
        // An integer literal is typed B().Integer when it lies within that type's Low..High,
        // otherwise B().Int64. For example, a literal above B().Integer->High gets B().Int64, so
        // it keeps its full value.
        const bool small = aExpr.IntValue >= B().Integer->Low && aExpr.IntValue <= B().Integer->High;
        return MakeConst(TVariant(aExpr.IntValue), small ? B().Integer : B().Int64, aExpr.Pos);
    }
    case TAstExprKind::FloatLit:
        return MakeConst(TVariant(aExpr.FloatValue), B().Double, aExpr.Pos);
    case TAstExprKind::StrLit:
        // A one-character string literal is typed B().Char. Any other length, including the empty
        // literal, is typed B().String. This lets 'a' be used where a character is expected.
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
        // Brackets build an array only when the expected type is an open, const or dynamic array.
        // In every other case, including no expected type at all, they build a set.
        if (aExpected &&
            (aExpected->Kind == TTypeKind::OpenArray || aExpected->Kind == TTypeKind::ArrayOfConst ||
             aExpected->Kind == TTypeKind::DynArray)) {
            return ArrayCtor(aExpr, aExpected);
        }
        return SetCtor(aExpr, aExpected);
    // A Range reaches this switch only when it stands outside a set constructor or case label,
    // because those walk their Range elements themselves.
    case TAstExprKind::Range:
        Error(aExpr.Pos, QStringLiteral("A range is only allowed in sets and case labels"));
        return ErrorExpr(aExpr.Pos);
    case TAstExprKind::ArrayLit:
        Error(aExpr.Pos, QStringLiteral("Array constants are only allowed in declarations"));
        return ErrorExpr(aExpr.Pos);
    }
    // Reached only when the kind matches none of the cases above.
    return ErrorExpr(aExpr.Pos);
}

TCodeExprPtr TScriptCompiler::NameExpr(const TAstExpr& aExpr) {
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
            // Args receives a null argument list, so a bare routine name is compiled as a call
            // with no actual parameters; for example, a bare "F" calls F.
            return MakeScriptCall(symbol.Routine, Args(symbol.Routine->Signature, nullptr, aExpr.Pos),
                                  aExpr.Pos);
        // Script type symbols and host types both leave the switches and end at the shared "cannot
        // be used as a value" error.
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

TCodeExprPtr TScriptCompiler::IndexExpr(const TAstExpr& aExpr) {
    TCodeExprPtr base;
    const TAstExpr& left = *aExpr.Left;
    // ClassTypeOf rules out "TFoo.X[...]", where the left side names a class rather than an
    // object. Only an object member can be an indexed property here.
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
        // This is not an indexed property, so the member is resolved on the object already
        // compiled above. This avoids compiling the object expression twice.
        base = MemberOf(std::move(object), left, nullptr);
    } else {
        base = Expr(left);
    }
    // Each argument is applied in turn, so "a[1, 2]" indexes a[1] with 2. The type is re-read on
    // every pass because the previous step replaced base.
    for (size_t k = 0; k < aExpr.Args.size(); ++k) {
        const TAstExpr& indexAst = *aExpr.Args[k];
        const TScriptType* type = base->Type;
        switch (type->Kind) {
        // An earlier error ends the loop without a new message, so only the first problem in the
        // chain is reported.
        case TTypeKind::Error:
            return base;
        case TTypeKind::String: {
            // A string index is converted to B().Int64, and the step yields one character of the
            // string.
            TCodeExprPtr index = Convert(Expr(indexAst), B().Int64, indexAst.Pos);
            base = MakeCharOfString(std::move(base), std::move(index), aExpr.Pos);
            break;
        }
        case TTypeKind::StaticArray: {
            TCodeExprPtr index = Expr(indexAst);
            // A Variant index is converted to an integer at run time. Any other index must be an
            // ordinal compatible with the array's declared index type. A mismatch is reported, but
            // the element node is still built so compilation goes on.
            if (index->Type->Kind == TTypeKind::Variant) {
                index = MakeConvert(TConvert::VarToInt, std::move(index), B().Int64);
            } else if (!(index->Type->IsOrdinal() && OrdinalsCompatible(index->Type, type->IndexType)) &&
                       index->Type->Kind != TTypeKind::Error) {
                Error(indexAst.Pos, QStringLiteral("Incompatible types: '%1' and '%2'")
                                        .arg(type->IndexType->DisplayName(), index->Type->DisplayName()));
            }
            // A static array passes its own lower bound type->Low, while dynamic, open and const
            // arrays pass 0.
            base = MakeElement(std::move(base), std::move(index), type->Low, type->Element, aExpr.Pos);
            break;
        }
        case TTypeKind::DynArray:
        case TTypeKind::OpenArray:
        case TTypeKind::ArrayOfConst: {
            TCodeExprPtr index = Convert(Expr(indexAst), B().Int64, indexAst.Pos);
            // Elements of an array of const are typed B().Variant; every other array uses its
            // declared element type.
            const TScriptType* element = type->Kind == TTypeKind::ArrayOfConst ? B().Variant : type->Element;
            base = MakeElement(std::move(base), std::move(index), 0, element, aExpr.Pos);
            break;
        }
        case TTypeKind::Class: {
            // Indexing a class object goes through its default property, and all bracket arguments
            // are handed to that property together.
            const TScriptProperty* property = type->Class->DefaultProperty();
            if (!property) {
                Error(aExpr.Pos,
                      QStringLiteral("Class '%1' has no default property").arg(type->DisplayName()));
                return ErrorExpr(aExpr.Pos);
            }
            std::vector<TAstExprPtr> const* all = &aExpr.Args;
            // The default property is allowed only as the first step. In "arr[0, 'x']" over an
            // array of objects, the object comes from an earlier argument, so this is reported as
            // an error rather than passing the arguments on.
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

TCodeExprPtr TScriptCompiler::ArrayCtor(const TAstExpr& aExpr, const TScriptType* aType) {
    std::vector<TCodeExprPtr> elements;
    for (const TAstExprPtr& element : aExpr.Args) {
        // A range element is reported and skipped, so the resulting array has fewer elements than
        // the brackets; the remaining elements are still compiled.
        if (element->Kind == TAstExprKind::Range) {
            Error(element->Pos, QStringLiteral("A range is only allowed in sets and case labels"));
            continue;
        }
        if (aType->Kind == TTypeKind::ArrayOfConst) {
            // In an array of const, each element keeps its own type and only has to fit in a
            // variant.
            TCodeExprPtr value = Expr(*element);
            if (!value->Type->FitsVariant() && value->Type->Kind != TTypeKind::Error) {
                Error(element->Pos, QStringLiteral("Type '%1' is not allowed in an array of const")
                                        .arg(value->Type->DisplayName()));
            }
            elements.push_back(std::move(value));
        } else {
            // Passing aType->Element as the expected type lets nested brackets become arrays or
            // sets of the element type before the conversion.
            elements.push_back(Convert(Expr(*element, aType->Element), aType->Element, element->Pos));
        }
    }
    return MakeArrayCtor(std::move(elements), aType, aExpr.Pos);
}

TCodeExprPtr TScriptCompiler::SetCtor(const TAstExpr& aExpr, const TScriptType* aExpected) {
    const TScriptType* elementType =
        aExpected && aExpected->Kind == TTypeKind::Set ? aExpected->Element : nullptr;
    std::vector<std::pair<TCodeExprPtr, TCodeExprPtr>> elements;
    bool failed = false;
    for (const TAstExprPtr& element : aExpr.Args) {
        const bool range = element->Kind == TAstExprKind::Range;
        // A range element contributes both ends; a plain element has only first, and last stays
        // null.
        TCodeExprPtr first = Expr(range ? *element->Left : *element);
        TCodeExprPtr last = range ? Expr(*element->Right) : nullptr;
        // Both ends go through the same checks. The null last of a plain element is skipped by the
        // continue.
        for (const TCodeExprPtr* part : {&first, &last}) {
            // failed records any Error-typed part so the whole constructor can be dropped after
            // the loop. Checking continues, so the other elements still report their own errors.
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
                // With no expected set, the first ordinal element fixes the element type; in "[x,
                // y]" the type of x becomes the element type and y is checked against it.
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
    // An expected set type is reused as it is; otherwise an unnamed set type is made in the type
    // table with the inferred element type.
    const TScriptType* setType = aExpected && aExpected->Kind == TTypeKind::Set ? aExpected : nullptr;
    if (!setType) {
        TScriptType* made = Table().Make(TTypeKind::Set, QString());
        made->Element = elementType; // none for "[]", which fits every set
        setType = made;
    }
    return MakeSetCtor(std::move(elements), setType, aExpr.Pos);
}

TCodeExprPtr TScriptCompiler::UnaryExpr(const TAstExpr& aExpr) {
    TCodeExprPtr operand = Expr(*aExpr.Left);
    const TScriptType* type = operand->Type;
    if (type->Kind == TTypeKind::Error) {
        return operand;
    }
    switch (aExpr.Op) {
    case TTok::Minus:
        // Integer negation yields B().Int64 only for operands of 64 or more bits; narrower
        // integers negate as B().Integer.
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
    // Unary plus builds no node: numbers and variants are returned unchanged.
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
            // "not" on an integer is bitwise and keeps the operand's own type rather than widening
            // it.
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

TCodeExprPtr TScriptCompiler::BinaryExpr(const TAstExpr& aExpr) {
    const TScriptPos& pos = aExpr.Pos;
    // "is" and "as" take a class name on the right, not a value, so they are handled before the
    // right side would be compiled as an expression.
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
    // When the left side is a set, its type becomes the expected type for the right side. That way
    // "s + [1]" builds its bracket as a set of the same type instead of inferring one.
    TCodeExprPtr right = Expr(*aExpr.Right, left->Type->Kind == TTypeKind::Set ? left->Type : nullptr);
    const TScriptType* l = left->Type;
    const TScriptType* r = right->Type;
    // The left side is checked first, so when both operands failed, the left error node is
    // returned.
    if (l->Kind == TTypeKind::Error) {
        return left;
    }
    if (r->Kind == TTypeKind::Error) {
        return right;
    }
    // A procedure call has Void type. It is reported at the operand that produced it, the left one
    // first.
    if (l->Kind == TTypeKind::Void || r->Kind == TTypeKind::Void) {
        Error(l->Kind == TTypeKind::Void ? aExpr.Left->Pos : aExpr.Right->Pos,
              QStringLiteral("A procedure call has no value"));
        return ErrorExpr(pos);
    }
    const bool ints = l->Kind == TTypeKind::Integer && r->Kind == TTypeKind::Integer;
    const bool numbers = l->IsNumeric() && r->IsNumeric();
    const bool bools = l->Kind == TTypeKind::Boolean && r->Kind == TTypeKind::Boolean;
    // variant holds when one side is Variant and the other fits in a variant, as in Variant +
    // Integer. It is tried after the integer and numeric cases, so two integers never become a
    // variant operation.
    const bool variant = (l->Kind == TTypeKind::Variant && r->FitsVariant()) ||
                         (r->Kind == TTypeKind::Variant && l->FitsVariant());
    const bool sets = SetsCompatible(l, r);
    // varOp moves both operands, so it is only called in a branch that returns at once.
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
        // Cases are tried in a fixed order: integer, numeric, string, set, variant. For example,
        // Integer + Double fails ints and becomes a float add, with both sides converted by
        // ToFloat.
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
            // The result takes the type of a side that has an element type, preferring l. An
            // untyped "[]" has none, so "[] + s" takes the type of s.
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
            return MakeFloatOp(TFloatOp::Divide, ToFloat(std::move(left)), ToFloat(std::move(right)), pos);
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
            // Shifts take their width from the left operand alone: B().Int64 for 64 or more bits,
            // otherwise B().Integer. The shift count never widens the result.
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
        // and/or/xor are logical on two Booleans, bitwise on two integers, and variant operations
        // when a Variant is involved.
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
        // "in" needs an ordinal on the left and a set on the right.
        if (!l->IsOrdinal() || r->Kind != TTypeKind::Set) {
            Error(pos, QStringLiteral("Operator not applicable to this operand type"));
            return ErrorExpr(pos);
        }
        // A set with no element type, such as "[]", accepts any ordinal, because the compatibility
        // check runs only when r->Element is set.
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

TCodeExprPtr TScriptCompiler::Comparison(const TAstExpr& aExpr, TCodeExprPtr aLeft, TCodeExprPtr aRight) {
    const TScriptType* l = aLeft->Type;
    const TScriptType* r = aRight->Type;
    // Equal is the default because TTok::Equal is the only comparison token the switch does not
    // list.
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
    // The mode is chosen by the first matching pair of kinds in this order. For example, 1 < 2.5
    // fails the integer test, and both sides are converted with ToFloat for a Float comparison.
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
        Error(aExpr.Pos,
              QStringLiteral("Incompatible types: '%1' and '%2'").arg(l->DisplayName(), r->DisplayName()));
        return ErrorExpr(aExpr.Pos);
    }
    return MakeCompare(op, *mode, std::move(aLeft), std::move(aRight), aExpr.Pos);
}
