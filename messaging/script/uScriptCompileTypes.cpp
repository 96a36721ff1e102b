// The script compiler's type checking: type identity and compatibility, conversions and folding.
#include "uScriptCompilerImpl.h"

// Types match structurally, not only by pointer. After the kinds agree, each kind applies its own
// rule. Integers must agree in width and signedness, so a signed and an unsigned 32-bit integer
// differ. Enumerations must have equal name lists. Arrays recurse on their element types, and
// static arrays also need equal bounds, so array[0..4] and array[1..5] differ. Kinds that are not
// listed, such as classes, are the same only when both arguments are one pointer.
bool TScriptCompiler::SameType(const TScriptType* a, const TScriptType* b) {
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
        // A set with no element type on either side matches any set.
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
bool TScriptCompiler::OrdinalsCompatible(const TScriptType* a, const TScriptType* b) {
    // Different kinds never mix. Any two types of one kind other than Enum count as compatible, so
    // integers of different widths mix here.
    if (a->Kind != b->Kind) {
        return false;
    }
    return a->Kind != TTypeKind::Enum || a->EnumNames == b->EnumNames;
}

// Both must be sets. A set with no element type on either side is compatible with every set;
// otherwise the element types must mix as ordinals.
bool TScriptCompiler::SetsCompatible(const TScriptType* a, const TScriptType* b) {
    return a->Kind == TTypeKind::Set && b->Kind == TTypeKind::Set &&
           (!a->Element || !b->Element || OrdinalsCompatible(a->Element, b->Element));
}

bool TScriptCompiler::IsClassLike(const TScriptType* aType) {
    // Nil counts as class-like, so nil can stand wherever an object is expected.
    return aType->Kind == TTypeKind::Class || aType->Kind == TTypeKind::Nil;
}

// Records, static arrays and open arrays passed by value are copied unless they are fresh;
// a constant dynamic array is copied so no run changes the program's constant.
TCodeExprPtr TScriptCompiler::MaybeCopy(TCodeExprPtr aExpr, const TScriptType* aType, bool aCopy) {
    // A call's result is not copied when passed on, and nothing is copied when aCopy is false.
    if (!aCopy || aExpr->IsCall) {
        return aExpr;
    }
    // A non-constant dynamic array is passed through shared; only a constant one is copied.
    if (aType->IsValueAggregate() || aType->Kind == TTypeKind::OpenArray ||
        (aType->Kind == TTypeKind::DynArray && aExpr->IsConstant)) {
        return MakeCopy(std::move(aExpr));
    }
    return aExpr;
}

// Folding evaluates the expression at compile time in a frame on fConstRun and wraps the value as
// a constant of the expression's own type and position. Callers in this file fold only constant
// expressions.
TCodeExprPtr TScriptCompiler::Fold(TCodeExprPtr aExpr) {
    TFrame frame{fConstRun, nullptr, nullptr, nullptr};
    try {
        return MakeConst(aExpr->Eval(frame), aExpr->Type, aExpr->Pos);
    } catch (const EScriptError& e) {
        Error(aExpr->Pos, e.Message());
        return ErrorExpr(aExpr->Pos);
    } catch (const std::exception& e) {
        InternalError(aExpr->Pos, QString::fromLocal8Bit(e.what()));
        return ErrorExpr(aExpr->Pos);
    }
}

TCodeExprPtr TScriptCompiler::Incompatible(const TCodeExprPtr& aExpr, const TScriptType* aTarget,
                                           const TScriptPos& aPos) {
    // A void source gets its own message, since a procedure call has no value to name.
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
TCodeExprPtr TScriptCompiler::Convert(TCodeExprPtr aExpr, const TScriptType* aTarget, const TScriptPos& aPos,
                                      bool aCopy) {
    const TScriptType* source = aExpr->Type;
    // The error type on either side passes through unchanged, so an error that was already
    // reported causes no follow-on message.
    if (source->Kind == TTypeKind::Error || aTarget->Kind == TTypeKind::Error) {
        return aExpr;
    }
    if (source->Kind == TTypeKind::Void) {
        return Incompatible(aExpr, aTarget, aPos);
    }
    // Pointer-identical types need no conversion, only the copy check.
    if (source == aTarget) {
        return MaybeCopy(std::move(aExpr), aTarget, aCopy);
    }
    const TTypeKind kind = source->Kind;
    // Conversions of constants are folded at once, so the result stays constant and remains usable
    // where a constant expression is required.
    const auto fold = [this](TCodeExprPtr aNode) {
        return aNode->IsConstant ? Fold(std::move(aNode)) : std::move(aNode);
    };
    switch (aTarget->Kind) {
    case TTypeKind::Integer:
        if (kind == TTypeKind::Integer) {
            // The source range must lie inside the target range, or the value is wrapped. A source
            // of 0..255 into a target of -128..127 wraps. The same source into a wider signed
            // range passes unchanged. A 64-bit target never wraps.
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
            // An enumeration is read from a variant through the integer conversion, typed as the
            // target enumeration.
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
            // Nil assigned to a dynamic array becomes the target type's default value, not the nil
            // expression itself.
            return MakeDefault(aTarget, aPos);
        }
        // An open array may be stored into a dynamic array. Either way the element types must be
        // the same type exactly.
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
        // An open-array target accepts any dynamic, static or open array whose element type is the
        // same.
        if ((kind == TTypeKind::DynArray || kind == TTypeKind::StaticArray || kind == TTypeKind::OpenArray) &&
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
    // Every pairing not accepted above is reported as incompatible.
    return Incompatible(aExpr, aTarget, aPos);
}

TCodeExprPtr TScriptCompiler::ToFloat(TCodeExprPtr aExpr) {
    // Only integers are converted, to B().Double. Every other type, including floats, is returned
    // unchanged.
    if (aExpr->Type->Kind == TTypeKind::Integer) {
        TCodeExprPtr converted = MakeConvert(TConvert::IntToFloat, std::move(aExpr), B().Double);
        return converted->IsConstant ? Fold(std::move(converted)) : std::move(converted);
    }
    return aExpr;
}

const TScriptType* TScriptCompiler::IntResult(const TScriptType* a, const TScriptType* b) {
    // A 64-bit operand, or an unsigned 32-bit one, makes the result Int64. For example, a signed
    // 32-bit operand combined with a 16-bit one gives Integer, while an unsigned 32-bit operand
    // combined with anything gives Int64.
    const auto wide = [](const TScriptType* t) { return t->Bits >= 64 || (t->Bits == 32 && !t->Signed); };
    return wide(a) || wide(b) ? B().Int64 : B().Integer;
}
