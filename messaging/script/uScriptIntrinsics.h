// The built-in routines whose typing depends on their arguments (Length of a string or an array,
// Inc of any ordinal variable, Copy of a string or a dynamic array ...): the compiler checks them
// itself and builds one of these nodes.
#pragma once

#include "uScriptCode.h"

#include <QString>

enum class TIntrinsic {
    None,
    Length,
    SetLength,
    High,
    Low,
    Inc,
    Dec,
    Ord,
    Chr,
    Succ,
    Pred,
    Odd,
    Copy,
    Delete,
    Insert,
    Assigned,
    Abs,
    Sqr,
    Max,
    Min,
    Include,
    Exclude,
    Random,
    Randomize,
    Exit,
    Break,
    Continue,
};

// The intrinsic of that name (ignoring case), or None.
TIntrinsic FindIntrinsic(const QString& aName);

// Arguments as the compiler checked them: var arguments are addressable expressions. aElementType
// is the element type of a dynamic array for SetLength and Copy (null for strings).
TCodeExprPtr MakeIntrinsic(TIntrinsic aKind, std::vector<TCodeExprPtr> aArgs, const TScriptType* aType,
                           const TScriptType* aElementType, const TScriptPos& aPos);
