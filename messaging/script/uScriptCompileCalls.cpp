// The script compiler's calls: arguments, routines, methods, constructors, type casts and the
// intrinsics.
#include "uScriptCompilerImpl.h"
#include "uScriptLimits.h"

// Arguments for a routine, method or constructor; aArgs null means none were written.
std::vector<TCodeExprPtr> TScriptCompiler::Args(const TScriptSignature& aSignature,
                                                const std::vector<TAstExprPtr>* aArgs,
                                                const TScriptPos& aPos) {
    // Only the signature's parameter list matters here. The result always holds one expression per
    // parameter, in parameter order, whatever number of arguments was written.
    return ParamArgs(aSignature.Params, aArgs, aPos);
}

// Builds exactly one expression per declared parameter, even after a count error, so the call node
// always lines up with the signature. Missing arguments are filled from their defaults or with an
// error expression. Surplus arguments are reported once and then ignored, because the loop below
// runs over the parameters, not the arguments.
std::vector<TCodeExprPtr> TScriptCompiler::ParamArgs(const std::vector<TScriptParamInfo>& aParams,
                                                     const std::vector<TAstExprPtr>* aArgs,
                                                     const TScriptPos& aPos) {
    std::vector<TCodeExprPtr> result;
    // A null aArgs means no parentheses were written and counts as zero arguments.
    const size_t given = aArgs ? aArgs->size() : 0;
    size_t required = 0;
    // required counts every parameter that has no default. For example, (A: Integer; B: Integer =
    // 1) gives required 1, so both one and two arguments pass the count check.
    for (const TScriptParamInfo& param : aParams) {
        required += param.HasDefault ? 0 : 1;
    }
    // Only one of the two count errors is reported. The surplus error is placed at the first extra
    // argument: with 2 parameters and 3 arguments it points at (*aArgs)[2].
    if (given > aParams.size()) {
        Error((*aArgs)[aParams.size()]->Pos, QStringLiteral("Too many actual parameters"));
    } else if (given < required) {
        Error(aPos, QStringLiteral("Not enough actual parameters"));
    }
    for (size_t i = 0; i < aParams.size(); ++i) {
        const TScriptParamInfo& param = aParams[i];
        // This is a position past the written arguments. Without a default, an error expression
        // holds the slot so the following indexes still match their parameters.
        if (i >= given) {
            // A default array is the routine's constant: a value parameter gets its own copy.
            result.push_back(param.HasDefault ? MaybeCopy(MakeConst(param.Default, param.Type, aPos),
                                                          param.Type, param.Mode == TParamMode::Value)
                                              : ErrorExpr(aPos));
            continue;
        }
        // Matching is by position only: argument i is bound to parameter i.
        const TAstExpr& arg = *(*aArgs)[i];
        // var and out parameters need storage, not a value, so they take VarArg's addressable
        // expression with no conversion. Value and const arguments are converted to the
        // parameter's type. The last flag is true only for value parameters, as with MaybeCopy
        // above.
        if (param.ByRef()) {
            result.push_back(VarArg(arg, param.Type));
        } else {
            result.push_back(
                Convert(Expr(arg, param.Type), param.Type, arg.Pos, param.Mode == TParamMode::Value));
        }
    }
    return result;
}

// Checks that an argument can stand for a var or out parameter. It must be addressable, it must
// not be rooted in a read-only symbol, and its type must be identical, with one exception. A
// dynamic or open array of the same element type may pass to an open array parameter.
TCodeExprPtr TScriptCompiler::VarArg(const TAstExpr& aArg, const TScriptType* aType) {
    TCodeExprPtr arg = Expr(aArg);
    // An operand or formal type already in error was reported earlier. Returning it unchecked
    // avoids a second message for the same mistake.
    if (arg->Type->Kind == TTypeKind::Error || aType->Kind == TTypeKind::Error) {
        return arg;
    }
    // The symbol at the root of the written argument is checked, so a field or element reached
    // through a read-only symbol is refused as well as the symbol itself.
    const TSymbol* root = RootSymbol(aArg);
    // Both failures give "Variable required" and an error expression, so the call is still built
    // with the right argument count.
    if (!arg->IsAddressable || (root && root->ReadOnly)) {
        Error(aArg.Pos, QStringLiteral("Variable required"));
        return ErrorExpr(aArg.Pos);
    }
    // Unlike the checks above, this one only reports; the argument is still returned and compiling
    // continues.
    if (IsLoopVariable(aArg)) {
        Error(aArg.Pos, QStringLiteral("For loop control variable cannot be passed as a var parameter"));
    }
    // For example, a var open parameter of array of Integer accepts a dynamic array of Integer or
    // another open array of Integer. An array whose element type is not the same is refused.
    const bool openMatch =
        aType->Kind == TTypeKind::OpenArray &&
        (arg->Type->Kind == TTypeKind::DynArray || arg->Type->Kind == TTypeKind::OpenArray) &&
        SameType(arg->Type->Element, aType->Element);
    // Outside the open-array case, SameType decides, so two different integer types do not match a
    // var parameter.
    if (!openMatch && !SameType(arg->Type, aType)) {
        Error(aArg.Pos, QStringLiteral("Types of actual and formal var parameters must be identical"));
    }
    return arg;
}

// A class named by an expression such as the right side of "is" or the callee "TStrings(x)".
const TScriptType* TScriptCompiler::ClassTypeOf(const TAstExpr& aExpr) {
    // Only a bare name can name a class here. Any other expression, or a name that is not a class
    // type, gives null, and MemberExpr then compiles the left side as a value.
    if (aExpr.Kind == TAstExprKind::Name) {
        const TScriptType* type = LookupType(aExpr.Name);
        if (type && type->Kind == TTypeKind::Class) {
            return type;
        }
    }
    return nullptr;
}

// Resolves the callee of "f(args)" once, at compile time. A member callee goes to MemberExpr with
// the arguments attached. A plain name becomes a script call, a host call, an intrinsic or a
// typecast, and any other callee shape is refused.
TCodeExprPtr TScriptCompiler::CallExpr(const TAstExpr& aExpr) {
    const TAstExpr& callee = *aExpr.Left;
    if (callee.Kind == TAstExprKind::Member) {
        return MemberExpr(callee, &aExpr.Args);
    }
    if (callee.Kind != TAstExprKind::Name) {
        Error(aExpr.Pos, QStringLiteral("This expression cannot be called"));
        return ErrorExpr(aExpr.Pos);
    }
    // The kind of the lookup result picks the node. A type name in call position makes a typecast,
    // whether it is found as a symbol or as a type.
    const TLookup found = Lookup(callee.Name);
    switch (found.Kind) {
    case TLookup::TKind::Symbol:
        if (found.Symbol->Kind == TSymbol::TKind::Routine) {
            return MakeScriptCall(found.Symbol->Routine,
                                  Args(found.Symbol->Routine->Signature, &aExpr.Args, aExpr.Pos), aExpr.Pos);
        }
        if (found.Symbol->Kind == TSymbol::TKind::Type) {
            return TypeCast(found.Symbol->Type, aExpr);
        }
        Error(aExpr.Pos, QStringLiteral("'%1' is not a routine and cannot be called").arg(callee.Name));
        return ErrorExpr(aExpr.Pos);
    // Host routines go through the same Args checking as script routines, against the host's own
    // signature.
    case TLookup::TKind::HostRoutine:
        return MakeHostCall(found.Host, Args(found.Host->Signature, &aExpr.Args, aExpr.Pos), aExpr.Pos);
    // Intrinsics have no signature; Intrinsic checks their argument counts and types case by case.
    case TLookup::TKind::Intrinsic:
        return Intrinsic(found.Intrinsic, &aExpr.Args, aExpr.Pos);
    case TLookup::TKind::Type:
        return TypeCast(found.Type, aExpr);
    // A host constant is a value, so calling it is refused like calling a script variable.
    case TLookup::TKind::HostConst:
        Error(aExpr.Pos, QStringLiteral("'%1' is not a routine and cannot be called").arg(callee.Name));
        return ErrorExpr(aExpr.Pos);
    // None leaves the switch for the undeclared-identifier error, which is placed at the callee
    // name rather than at the whole call.
    case TLookup::TKind::None:
        break;
    }
    Error(callee.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(callee.Name));
    return ErrorExpr(aExpr.Pos);
}

// Picks the node for "T(x)" from the target's kind and the source's kind. A pairing that is not
// listed leaves result null, which becomes an "Invalid typecast" error; a Float source for an
// Integer target is one such pairing.
TCodeExprPtr TScriptCompiler::TypeCast(const TScriptType* aType, const TAstExpr& aExpr) {
    // A typecast takes one value exactly, so both Integer() and Integer(a, b) are refused here.
    if (aExpr.Args.size() != 1) {
        Error(aExpr.Pos, QStringLiteral("A typecast takes exactly one value"));
        return ErrorExpr(aExpr.Pos);
    }
    TCodeExprPtr arg = Expr(*aExpr.Args[0]);
    const TScriptType* source = arg->Type;
    // A source already in error is returned unchanged, so no second typecast message follows.
    if (source->Kind == TTypeKind::Error) {
        return arg;
    }
    const TTypeKind kind = source->Kind;
    const bool ordinal = source->IsOrdinal();
    TCodeExprPtr result;
    switch (aType->Kind) {
    case TTypeKind::Class:
        // Any class-like source is accepted at compile time. MakeClassCast checks the instance at
        // run time and raises EInvalidCast for a value that is neither nil nor an instance.
        if (IsClassLike(source)) {
            result = MakeClassCast(std::move(arg), aType, aExpr.Pos);
        }
        break;
    case TTypeKind::Integer:
        // Any ordinal goes through OrdToInt, so Integer('A') gives 65. A Variant goes through
        // VarToInt; both are wrapped to the target's width.
        if (ordinal) {
            result = MakeConvert(TConvert::OrdToInt, std::move(arg), aType);
        } else if (kind == TTypeKind::Variant) {
            result = MakeConvert(TConvert::VarToInt, std::move(arg), aType);
        }
        break;
    case TTypeKind::Char:
        // Char(c) of a Char reuses the operand and makes no node. Other ordinals, such as
        // Char(65), go through OrdToChar.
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
            // An enumeration from a Variant reuses VarToInt with the enumeration as its target
            // type; no separate Variant-to-enumeration conversion exists.
            result = MakeConvert(TConvert::VarToInt, std::move(arg), aType);
        }
        break;
    case TTypeKind::String:
        // String-like sources keep their representation and are only retyped, as in string(aChar).
        // A Variant is converted through VarToString.
        if (source->IsStringLike()) {
            result = MakeRetype(std::move(arg), aType);
        } else if (kind == TTypeKind::Variant) {
            result = MakeConvert(TConvert::VarToString, std::move(arg), aType);
        }
        break;
    case TTypeKind::Float:
        // Integer to Float converts the value. A Float source is passed through unchanged, and a
        // Variant goes through VarToFloat.
        if (kind == TTypeKind::Integer) {
            result = MakeConvert(TConvert::IntToFloat, std::move(arg), aType);
        } else if (kind == TTypeKind::Float) {
            result = std::move(arg);
        } else if (kind == TTypeKind::Variant) {
            result = MakeConvert(TConvert::VarToFloat, std::move(arg), aType);
        }
        break;
    case TTypeKind::Variant:
        // Only types whose values fit a Variant are accepted, and they are retyped without any
        // conversion, as in Variant(aInt).
        if (source->FitsVariant()) {
            result = MakeRetype(std::move(arg), aType);
        }
        break;
    default:
        break;
    }
    // A null result covers two cases: a target kind the switch does not list, such as a record,
    // array or set, and a listed target whose source kind has no branch.
    if (!result) {
        Error(aExpr.Pos, QStringLiteral("Invalid typecast from '%1' to '%2'")
                             .arg(source->DisplayName(), aType->DisplayName()));
        return ErrorExpr(aExpr.Pos);
    }
    return result;
}

// "a.b": a constructor call on a class, a record field, or a property or method of an object.
TCodeExprPtr TScriptCompiler::MemberExpr(const TAstExpr& aExpr, const std::vector<TAstExprPtr>* aArgs) {
    // When the left side names a class, "T.Name(...)" can only be a constructor call. The method
    // is looked up on the environment's class of that name, so a class the environment does not
    // know gets the same "not a constructor" error.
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
    // Otherwise the left side is compiled as a value, and the member is looked up on its type.
    return MemberOf(Expr(*aExpr.Left), aExpr, aArgs);
}

// Resolves "obj.Name" on a compiled object. A record gives a field. A class is searched for a
// property first and then for a method, so a property hides a method of the same name.
TCodeExprPtr TScriptCompiler::MemberOf(TCodeExprPtr aObject, const TAstExpr& aExpr,
                                       const std::vector<TAstExprPtr>* aArgs) {
    const TScriptType* type = aObject->Type;
    if (type->Kind == TTypeKind::Error) {
        return aObject;
    }
    if (type->Kind == TTypeKind::Record) {
        // A field is resolved to its index here, so the field node reaches it by position, not by
        // name.
        const int index = type->FieldIndex(aExpr.Name);
        if (index < 0) {
            Error(aExpr.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(aExpr.Name));
            return ErrorExpr(aExpr.Pos);
        }
        // Calling a field is reported, but the field is still returned, so compiling goes on with
        // its type.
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
        // Only properties without index parameters can be reached this way, because this path
        // never has indexes to pass.
        if (!property->Params.empty()) {
            Error(aExpr.Pos, QStringLiteral("Not enough actual parameters"));
            return ErrorExpr(aExpr.Pos);
        }
        return MakeProperty(std::move(aObject), property, {}, aExpr.Pos);
    }
    if (const TScriptMethod* method = type->Class->FindMethod(aExpr.Name)) {
        // A constructor reached through an instance is refused; it must be called through the
        // class name, which MemberExpr handles.
        if (method->IsConstructor) {
            Error(aExpr.Pos, QStringLiteral("Constructors are called on a class, such as %1.%2")
                                 .arg(type->Class->Name(), aExpr.Name));
            return ErrorExpr(aExpr.Pos);
        }
        // Free is matched without regard to case and marked so that a call on nil does nothing.
        // Every other method is built with that flag false.
        const bool isFree = aExpr.Name.compare(QStringLiteral("Free"), Qt::CaseInsensitive) == 0;
        return MakeMethodCall(std::move(aObject), method, Args(method->Signature, aArgs, aExpr.Pos), isFree,
                              aExpr.Pos);
    }
    Error(aExpr.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(aExpr.Name));
    return ErrorExpr(aExpr.Pos);
}

// Checks and builds each intrinsic by hand: the argument count through arity, and the types case
// by case. Where the answer is known at compile time, such as Length of a static array or High and
// Low of an ordinal or static array, a constant is made instead of a call.
TCodeExprPtr TScriptCompiler::Intrinsic(TIntrinsic aKind, const std::vector<TAstExprPtr>* aArgs,
                                        const TScriptPos& aPos) {
    const size_t count = aArgs ? aArgs->size() : 0;
    // arity reports an error and returns false when the count is outside [aMin, aMax]. For too
    // many arguments, the message points at the first surplus argument, the one at index aMax.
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
        // aElement carries the element type for the array cases, SetLength of a dynamic array and
        // Copy of an array. It is null for every other intrinsic.
        return MakeIntrinsic(aKind, std::move(aList), aType, aElement, aPos);
    };
    std::vector<TCodeExprPtr> list;
    switch (aKind) {
    case TIntrinsic::Exit:
    case TIntrinsic::Break:
    case TIntrinsic::Continue:
        // These names are statements; used where a value is expected, they are refused with an
        // error expression.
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
        // A static array's length is fixed by its index type, so it becomes an Integer constant;
        // array[1..5] gives 5. Strings and dynamic or open arrays are measured at run time.
        if (value->Type->Kind == TTypeKind::StaticArray) {
            return MakeConst(TVariant(value->Type->OrdinalCount(kScriptMaxStaticArrayItems)), B().Integer,
                             aPos);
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
        // A bare name is tried as a type first, so High(Byte) or Low(TColor) needs no value. A
        // name that is not an ordinal or static-array type falls through to an ordinary
        // expression.
        const TScriptType* named =
            (*aArgs)[0]->Kind == TAstExprKind::Name ? LookupType((*aArgs)[0]->Name) : nullptr;
        if (named && named->IsOrdinal()) {
            return MakeConst(MakeOrdinal(named, high ? named->High : named->Low), named, aPos);
        }
        if (named && named->Kind == TTypeKind::StaticArray) {
            return MakeConst(MakeOrdinal(named->IndexType, high ? named->High : named->Low), named->IndexType,
                             aPos);
        }
        TCodeExprPtr value = arg(0);
        const TScriptType* type = value->Type;
        // For a static array value, the result is the array's own bound typed as its index type.
        // For array[2..9], High(A) is the constant 9.
        if (type->Kind == TTypeKind::StaticArray) {
            return MakeConst(MakeOrdinal(type->IndexType, high ? type->High : type->Low), type->IndexType,
                             aPos);
        }
        if (type->IsOrdinal()) {
            return MakeConst(MakeOrdinal(type, high ? type->High : type->Low), type, aPos);
        }
        // Only strings and dynamic or open arrays reach the run-time intrinsic; ordinals and
        // static arrays were folded into constants above.
        if (!type->IsArray() && type->Kind != TTypeKind::String) {
            return type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
        }
        list.push_back(std::move(value));
        return make(std::move(list), B().Integer);
    }
    // SetLength takes a writable String or dynamic array and a new length converted to Int64. For
    // a dynamic array, the element type is passed along with the call.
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
        // Addressable alone is not enough: the written argument must not be read-only either.
        if (!target->IsAddressable || IsReadOnly(*(*aArgs)[0])) {
            Error(argPos(0), QStringLiteral("Variable required"));
            return ErrorExpr(aPos);
        }
        list.push_back(std::move(target));
        list.push_back(Convert(arg(1), B().Int64, argPos(1)));
        return make(std::move(list), B().Void, type->Kind == TTypeKind::DynArray ? type->Element : nullptr);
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
        // Inc and Dec also refuse a for loop control variable, a check that SetLength, Delete,
        // Insert, Include and Exclude do not make.
        if (!target->IsAddressable || IsReadOnly(*(*aArgs)[0]) || IsLoopVariable(*(*aArgs)[0])) {
            Error(argPos(0), QStringLiteral("Variable required"));
            return ErrorExpr(aPos);
        }
        list.push_back(std::move(target));
        // The step is optional; with one argument, the list holds only the target.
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
        // Ord gives Int64 only for integer types of 64 or more bits. Every other ordinal,
        // enumerations and Char included, gives an Integer, so Ord('A') is the Integer 65.
        const TScriptType* type =
            value->Type->Kind == TTypeKind::Integer && value->Type->Bits >= 64 ? B().Int64 : B().Integer;
        return MakeConvert(TConvert::OrdToInt, std::move(value), type);
    }
    case TIntrinsic::Chr: {
        if (!arity(1, 1)) {
            return ErrorExpr(aPos);
        }
        TCodeExprPtr value = arg(0);
        // Chr takes integers only, unlike the Char typecast, which accepts any ordinal.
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
        // Succ and Pred keep the operand's type, so Succ of an enumeration value is of that
        // enumeration.
        const TScriptType* type = value->Type;
        list.push_back(std::move(value));
        return make(std::move(list), type);
    }
    case TIntrinsic::Odd: {
        if (!arity(1, 1)) {
            return ErrorExpr(aPos);
        }
        // Odd accepts whatever converts to Int64 and gives a Boolean.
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
        // Copy of a dynamic or open array gives a fresh, nameless dynamic array type made in
        // Table(), with the same element type. Copy of a string-like value gives a String.
        const bool array = type->Kind == TTypeKind::DynArray || type->Kind == TTypeKind::OpenArray;
        if (!type->IsStringLike() && !array) {
            return mismatch(0);
        }
        list.push_back(std::move(source));
        list.push_back(Convert(arg(1), B().Int64, argPos(1)));
        // The count argument is optional; without it, the list holds only the source and the
        // start.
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
        // Delete needs a String exactly, so a Char target is refused even though it is
        // string-like.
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
        // Insert's arguments are the source, the target and the index. The source is converted to
        // String, and the target must be a writable String, as for Delete.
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
        // Assigned accepts class-like values and dynamic arrays; anything else is a type mismatch.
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
        // A Variant is converted to Double before the numeric check, so Abs or Sqr of a Variant
        // always gives a Double.
        if (value->Type->Kind == TTypeKind::Variant) {
            value = MakeConvert(TConvert::VarToFloat, std::move(value), B().Double);
        }
        if (!value->Type->IsNumeric()) {
            return value->Type->Kind == TTypeKind::Error ? ErrorExpr(aPos) : mismatch(0);
        }
        // An integer operand keeps an integer result through IntResult of its type with itself;
        // any other numeric operand gives Double.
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
        // The mismatch points at the first non-numeric argument, and at the second only when the
        // first is numeric.
        if (!a->Type->IsNumeric() || !b->Type->IsNumeric()) {
            if (a->Type->Kind == TTypeKind::Error || b->Type->Kind == TTypeKind::Error) {
                return ErrorExpr(aPos);
            }
            return mismatch(a->Type->IsNumeric() ? 1 : 0);
        }
        const TScriptType* type = nullptr;
        // Mixing an integer with a float turns both into floats, so Max(1, 2.5) compares 1.0 with
        // 2.5 as Double.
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
        // The element must be ordinal and, when the set has an element type, compatible with it. A
        // set without an element type accepts any ordinal.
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
        // Random(N) converts N to Int64 and gives an Integer; Random with no argument gives a
        // Double.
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
    // None leaves the switch for the final error expression, which carries no message of its own.
    case TIntrinsic::None:
        break;
    }
    return ErrorExpr(aPos);
}
