/*
 * Runs compiled script code by walking a tree: expression nodes derived from TCodeExpr produce
 * values, and statement nodes derived from TCodeStmt return an EFlow that tells enclosing blocks
 * and loops whether to go on, break or exit. An expression node answers Eval with a value; storage
 * nodes also answer Ref with the address of their slot, and assignable nodes answer Store. Every
 * node reads and writes through a TFrame: its Values slots, its Refs for by-reference parameters,
 * the run's globals, and a KeepAlive list that collects array and record holders while var
 * arguments are bound. Nodes also charge their work to the frame's TScriptRun through CheckStack,
 * Tick, Reserve and CheckStringLength. The Make* functions at the end build the nodes for the
 * compiler and set the IsConstant, IsAddressable, IsAssignable, IsCall and IsProperty flags from
 * the operands.
 */
#include "uScriptCode.h"

#include "uScriptEnvironment.h"
#include "uScriptLibrary.h"
#include "uScriptLimits.h"
#include "uScriptText.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace {

// Builds an error of the given script class, tags it with aPos and the routine of aFrame through
// PlaceError, and throws it. Every runtime check in this file raises through here or through
// OutOfMemoryAt.
[[noreturn]] void RaiseAt(const TScriptPos& aPos, const TFrame& aFrame, const QString& aClass,
                          const QString& aMessage) {
    EScriptError error(aClass, aMessage);
    PlaceError(error, aPos, aFrame);
    throw error;
}

// The error is marked SetEndsRun, so TTryExceptStmt rethrows it instead of passing it to a script
// handler, and the script cannot catch it.
[[noreturn]] void OutOfMemoryAt(const TScriptPos& aPos, const TFrame& aFrame) {
    EScriptError error(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    error.SetEndsRun();
    PlaceError(error, aPos, aFrame);
    throw error;
}

// The message carries the index exactly as the script gave it, not the computed offset: index 10
// into array[0..4] reports "Index out of bounds (10)".
[[noreturn]] void RangeError(const TScriptPos& aPos, const TFrame& aFrame, qint64 aIndex) {
    RaiseAt(aPos, aFrame, QStringLiteral("ERangeError"),
            QStringLiteral("Index out of bounds (%1)").arg(aIndex));
}

// ---- variables ----

class TConstExpr : public TCodeExpr {
public:
    // Eval hands out this value on every call; MakeConst also marks the node IsConstant.
    TVariant Value;
    TVariant Eval(TFrame&) const override { return Value; }
};

// A local variable or value parameter lives in the frame's Values array, which TScriptCallExpr
// sizes from routine.SlotTypes. The pointer that Ref returns stays valid only as long as that
// frame.
class TLocalExpr : public TCodeExpr {
public:
    int Slot = 0;
    TVariant Eval(TFrame& aFrame) const override { return aFrame.Values[Slot]; }
    TVariant* Ref(TFrame& aFrame) const override { return &aFrame.Values[Slot]; }
    void Store(TFrame& aFrame, TVariant aValue) const override { aFrame.Values[Slot] = std::move(aValue); }
};

// A var or out parameter: Refs[Slot] holds the address of the caller's storage, which
// TScriptCallExpr got from the argument's Ref. Reads and writes go straight to the caller's
// variable.
class TRefParamExpr : public TCodeExpr {
public:
    int Slot = 0;
    TVariant Eval(TFrame& aFrame) const override { return *aFrame.Refs[Slot]; }
    TVariant* Ref(TFrame& aFrame) const override { return aFrame.Refs[Slot]; }
    void Store(TFrame& aFrame, TVariant aValue) const override { *aFrame.Refs[Slot] = std::move(aValue); }
};

// Globals live in the run rather than in a frame, so every routine of one run reads and writes the
// same slot.
class TGlobalExpr : public TCodeExpr {
public:
    int Slot = 0;
    TVariant Eval(TFrame& aFrame) const override { return aFrame.Run.Globals()[size_t(Slot)]; }
    TVariant* Ref(TFrame& aFrame) const override { return &aFrame.Run.Globals()[size_t(Slot)]; }
    void Store(TFrame& aFrame, TVariant aValue) const override {
        aFrame.Run.Globals()[size_t(Slot)] = std::move(aValue);
    }
};

// Index is the position of the field in the record holder's Items vector.
class TFieldExpr : public TCodeExpr {
public:
    TCodeExprPtr Record;
    int Index = 0;
    TVariant Eval(TFrame& aFrame) const override {
        // Evaluates the whole record, then returns the one item from the temporary.
        return Record->Eval(aFrame).RawRecord()->Items[size_t(Index)];
    }
    // Ref asks for the record's own storage so that a write through the pointer changes the
    // variable and not a copy of it.
    TVariant* Ref(TFrame& aFrame) const override {
        const TScriptValuesPtr& fields = Record->Ref(aFrame)->RawRecord();
        // While a var argument is being bound, the holder is added to the collector. Its Items,
        // which the returned pointer addresses, then stay allocated as long as the collector
        // lives, even if the record variable gets a new value in the meantime.
        if (aFrame.KeepAlive) {
            aFrame.KeepAlive->push_back(fields);
        }
        return &fields->Items[size_t(Index)];
    }
};

// Low is the array's lower bound, and an index maps to Items[index - Low]. For array[5..9], index
// 7 gives offset 2, while index 4 gives offset -1 and index 10 gives offset 5, and both of those
// raise ERangeError.
class TElementExpr : public TCodeExpr {
public:
    TCodeExprPtr Array;
    TCodeExprPtr Index;
    qint64 Low = 0;

    TVariant* Locate(TFrame& aFrame, const TScriptValuesPtr& aItems) const {
        const qint64 index = OrdinalOf(Index->Eval(aFrame));
        // An index far from an array at an end of Int64 is far out of its bounds, not wrapped in.
        qint64 offset = 0;
        // A null holder counts as out of bounds for every index. An overflowing subtraction does
        // too: with Low = -5 and an index of Int64 max, index - Low would wrap to a negative
        // number, and the overflow test catches it first.
        if (!aItems || __builtin_sub_overflow(index, Low, &offset) || offset < 0 ||
            offset >= qint64(aItems->Items.size())) {
            RangeError(Pos, aFrame, index);
        }
        return &aItems->Items[size_t(offset)];
    }
    TVariant Eval(TFrame& aFrame) const override {
        // The array value is kept in a local so that its holder outlives the dereference of the
        // element.
        const TVariant array = Array->Eval(aFrame);
        return *Locate(aFrame, array.RawArray());
    }
    // The element is located, and range-checked, before its holder joins the collector, so a bad
    // index raises before anything is kept.
    TVariant* Ref(TFrame& aFrame) const override {
        const TScriptValuesPtr& items = Array->Ref(aFrame)->RawArray();
        TVariant* element = Locate(aFrame, items);
        if (aFrame.KeepAlive) {
            aFrame.KeepAlive->push_back(items);
        }
        return element;
    }
};

// Indexes a string by 1-based QString code units, the same unit the language uses for string
// positions.
class TCharOfStringExpr : public TCodeExpr {
public:
    TCodeExprPtr String;
    TCodeExprPtr Index;

    // Turns the script's 1-based index into a 0-based one after a bounds check. For "abc", index 3
    // gives 2, while index 0 or index 4 raises ERangeError.
    qsizetype Checked(TFrame& aFrame, const QString& aText) const {
        const qint64 index = OrdinalOf(Index->Eval(aFrame));
        if (index < 1 || index > aText.size()) {
            RangeError(Pos, aFrame, index);
        }
        return qsizetype(index - 1);
    }
    TVariant Eval(TFrame& aFrame) const override {
        const TVariant text = String->Eval(aFrame);
        // The result is a one-character Char value made from the code unit.
        return TVariant(text.RawString().at(Checked(aFrame, text.RawString())));
    }
    // Writes one character in place into the string variable's own storage, which is why the node
    // is assignable only when the string expression is addressable.
    void Store(TFrame& aFrame, TVariant aValue) const override {
        QString& text = String->Ref(aFrame)->MutableString();
        const qsizetype index = Checked(aFrame, text);
        // A text another variable shares is copied before it is written.
        if (!text.isDetached()) {
            // Writing to shared text makes a full copy of it, so that copy's length is checked
            // against the run's string budget before the write.
            aFrame.Run.CheckStringLength(text.size());
        }
        // An empty value stores the character #0; a longer value stores only its first code unit.
        text[index] = aValue.RawString().isEmpty() ? QChar(0) : aValue.RawString().at(0);
    }
};

// ---- operators ----

// Every operator checks the stack first: a chain or a nest of them is evaluated one level deeper
// per operator, with no statement or call in between.
class TBinaryExpr : public TCodeExpr {
public:
    // Both operands belong to the node and are evaluated left first, except where TBoolOpExpr
    // skips the right one.
    TCodeExprPtr Left;
    TCodeExprPtr Right;
};

// Integer arithmetic with the operator chosen at compile time. Compute works at 64 bits, and Eval
// then narrows the result with Type->Wrap when the type is narrower.
class TIntOpExpr : public TBinaryExpr {
public:
    TIntOp Op = TIntOp::Add;
    // Integer arithmetic keeps the width of its type, as Delphi's 32-bit Integer operations do.
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const TVariant result = Compute(aFrame);
        // Only a type narrower than 64 bits is passed through Wrap; a 64-bit result is returned
        // exactly as Compute made it.
        return Type->Bits < 64 ? TVariant(Type->Wrap(result.RawInt())) : result;
    }
    TVariant Compute(TFrame& aFrame) const {
        const qint64 l = Left->Eval(aFrame).RawInt();
        const qint64 r = Right->Eval(aFrame).RawInt();
        switch (Op) {
        case TIntOp::Add:
            // Computing through quint64 wraps modulo 2^64 without signed overflow, so Int64 max +
            // 1 gives Int64 min.
            return TVariant(qint64(quint64(l) + quint64(r)));
        case TIntOp::Subtract:
            return TVariant(qint64(quint64(l) - quint64(r)));
        case TIntOp::Multiply:
            return TVariant(qint64(quint64(l) * quint64(r)));
        case TIntOp::Div:
        case TIntOp::Mod:
            if (r == 0) {
                RaiseAt(Pos, aFrame, QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
            }
            // Int64 min div -1 is the one quotient that does not fit in 64 bits. Negating through
            // unsigned turns Int64 min back into Int64 min, and any value mod -1 is 0.
            if (r == -1) { // the one quotient that overflows
                return TVariant(Op == TIntOp::Div ? qint64(0 - quint64(l)) : qint64(0));
            }
            // C++ division truncates toward zero, and the remainder takes the sign of the
            // dividend: -7 div 2 is -3 and -7 mod 2 is -1.
            return TVariant(Op == TIntOp::Div ? l / r : l % r);
        case TIntOp::And:
            return TVariant(l & r);
        case TIntOp::Or:
            return TVariant(l | r);
        case TIntOp::Xor:
            return TVariant(l ^ r);
        case TIntOp::Shl:
            // A shift count below 0 or above 63 gives 0 instead of an undefined C++ shift, so 1
            // shl 64 is 0.
            return TVariant(r < 0 || r >= 64 ? qint64(0) : qint64(quint64(l) << r));
        case TIntOp::Shr: {
            // Shifts work on the operand's width, as in Delphi: Integer shr keeps 32 bits.
            const quint64 bits = Left->Type->Bits >= 64 ? quint64(l) : quint64(l) & 0xFFFFFFFFu;
            return TVariant(r < 0 || r >= 64 ? qint64(0) : qint64(bits >> r));
        }
        }
        return TVariant();
    }
};

// Double arithmetic. Add, Subtract and Multiply follow IEEE and may give infinity or NaN without
// raising; only Divide checks its divisor.
class TFloatOpExpr : public TBinaryExpr {
public:
    TFloatOp Op = TFloatOp::Add;
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const double l = Left->Eval(aFrame).RawDouble();
        const double r = Right->Eval(aFrame).RawDouble();
        switch (Op) {
        case TFloatOp::Add:
            return TVariant(l + r);
        case TFloatOp::Subtract:
            return TVariant(l - r);
        case TFloatOp::Multiply:
            return TVariant(l * r);
        case TFloatOp::Divide:
            // A zero divisor raises in every case. 0/0 and NaN/0 raise EInvalidOp, and any other
            // dividend raises EZeroDivide, so 1/0 and -1/0 never yield an infinity. Since -0 == 0,
            // a negative zero divisor is caught as well.
            if (r == 0) {
                if (l == 0 || std::isnan(l)) {
                    RaiseAt(Pos, aFrame, QStringLiteral("EInvalidOp"),
                            QStringLiteral("Invalid floating point operation"));
                }
                RaiseAt(Pos, aFrame, QStringLiteral("EZeroDivide"),
                        QStringLiteral("Floating point division by zero"));
            }
            return TVariant(l / r);
        }
        return TVariant();
    }
};

// Joins two strings. The left result is a temporary returned by Eval, so its text is taken over
// with a move and then appended to.
class TConcatExpr : public TBinaryExpr {
public:
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        TVariant left = Left->Eval(aFrame);
        QString text = std::move(left.MutableString());
        const TVariant right = Right->Eval(aFrame);
        // The combined length is checked before the append, so a result that is too long raises
        // before any memory is used for it.
        aFrame.Run.CheckStringLength(text.size() + right.RawString().size());
        text += right.RawString();
        return TVariant(std::move(text));
    }
};

// And and Or short-circuit: the right operand is not evaluated, and its side effects do not
// happen, once the left operand decides the result. Xor always evaluates both.
class TBoolOpExpr : public TBinaryExpr {
public:
    TBoolOp Op = TBoolOp::And;
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const bool left = Left->Eval(aFrame).RawBool();
        switch (Op) {
        case TBoolOp::And:
            return TVariant(left && Right->Eval(aFrame).RawBool());
        case TBoolOp::Or:
            return TVariant(left || Right->Eval(aFrame).RawBool());
        case TBoolOp::Xor:
            return TVariant(left != Right->Eval(aFrame).RawBool());
        }
        return TVariant();
    }
};

// Turns a three-way sign into the result of one comparison operator. With Less, a sign of -1 gives
// true, while 0 or 1 gives false.
bool CompareResult(TCompareOp aOp, int aSign) {
    switch (aOp) {
    case TCompareOp::Equal:
        return aSign == 0;
    case TCompareOp::NotEqual:
        return aSign != 0;
    case TCompareOp::Less:
        return aSign < 0;
    case TCompareOp::LessEqual:
        return aSign <= 0;
    case TCompareOp::Greater:
        return aSign > 0;
    case TCompareOp::GreaterEqual:
        return aSign >= 0;
    }
    return false;
}

// Uses only operator<, so two values where neither is below the other count as equal. NaN would
// count as equal to everything, which is why TCompareExpr handles NaN before it calls Sign.
template <typename T> int Sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

class TCompareExpr : public TBinaryExpr {
public:
    TCompareOp Op = TCompareOp::Equal;
    TCompareMode Mode = TCompareMode::Integer;
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const TVariant l = Left->Eval(aFrame);
        const TVariant r = Right->Eval(aFrame);
        switch (Mode) {
        case TCompareMode::Integer:
            return TVariant(CompareResult(Op, Sign(l.RawInt(), r.RawInt())));
        case TCompareMode::Float:
            // NaN is unequal to everything and neither smaller nor larger.
            if (std::isnan(l.RawDouble()) || std::isnan(r.RawDouble())) {
                // When either side is NaN, only <> is true, and =, <, <=, > and >= are all false.
                return TVariant(Op == TCompareOp::NotEqual);
            }
            return TVariant(CompareResult(Op, Sign(l.RawDouble(), r.RawDouble())));
        case TCompareMode::String:
            // Long texts take a while: the comparison reports its work to the run as it goes.
            return TVariant(CompareResult(
                Op, ScriptCompareTexts(l.RawString(), r.RawString(), TScriptCase::Sensitive, &aFrame.Run)));
        case TCompareMode::Boolean:
            return TVariant(CompareResult(Op, Sign(int(l.RawBool()), int(r.RawBool()))));
        case TCompareMode::Variant:
            return TVariant(CompareResult(Op, VarCompare(l, r)));
        case TCompareMode::Object:
            // Objects compare by identity: the same object, or nil with nil, is equal. Any two
            // other objects give sign 1.
            return TVariant(CompareResult(Op, l.RawObject() == r.RawObject() ? 0 : 1));
        // Sets compare as bit sets: <= is a subset test and >= a superset test, so [1,2] <=
        // [1,2,3] is true. < and > give false.
        case TCompareMode::Set: {
            const TScriptSetBits& a = l.RawSet();
            const TScriptSetBits& b = r.RawSet();
            switch (Op) {
            case TCompareOp::Equal:
                return TVariant(a == b);
            case TCompareOp::NotEqual:
                return TVariant(a != b);
            case TCompareOp::LessEqual:
                return TVariant((a & ~b).none());
            case TCompareOp::GreaterEqual:
                return TVariant((b & ~a).none());
            default:
                return TVariant(false);
            }
        }
        }
        return TVariant(false);
    }
};

// Variant operators are passed on to VarBinary, and any script error it raises is placed at the
// operator.
class TVarOpExpr : public TBinaryExpr {
public:
    TVarOp Op = TVarOp::Add;
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const TVariant l = Left->Eval(aFrame);
        const TVariant r = Right->Eval(aFrame);
        try {
            // Two strings (or Unassigned, an empty one) join.
            const auto textLength = [](const TVariant& aValue) -> qint64 {
                // Returns -1 for a value that is neither a string nor Unassigned, so the length
                // check below applies only when both sides are text.
                return aValue.IsString() ? aValue.RawString().size() : aValue.IsEmpty() ? 0 : -1;
            };
            if (Op == TVarOp::Add && textLength(l) >= 0 && textLength(r) >= 0) {
                // A join of two texts is checked against the run's string budget before VarBinary
                // builds it.
                aFrame.Run.CheckStringLength(textLength(l) + textLength(r));
            }
            return VarBinary(Op, l, r);
        } catch (EScriptError& e) {
            PlaceError(e, Pos, aFrame);
            throw;
        }
    }
};

// Set operators work on the 256-bit masks: Difference keeps the bits of l that are not in r, so
// [1,2,3] - [2] is [1,3].
class TSetOpExpr : public TBinaryExpr {
public:
    TSetOp Op = TSetOp::Union;
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const TVariant l = Left->Eval(aFrame);
        const TVariant r = Right->Eval(aFrame);
        switch (Op) {
        case TSetOp::Union:
            return TVariant::FromSet(l.RawSet() | r.RawSet());
        case TSetOp::Difference:
            return TVariant::FromSet(l.RawSet() & ~r.RawSet());
        case TSetOp::Intersection:
            return TVariant::FromSet(l.RawSet() & r.RawSet());
        }
        return TVariant();
    }
};

class TInExpr : public TBinaryExpr {
public:
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const qint64 element = OrdinalOf(Left->Eval(aFrame));
        const TVariant set = Right->Eval(aFrame);
        // An ordinal outside 0..255 is simply not a member and raises nothing: 300 in [1..5] is
        // false. A Char counts by its code unit, so 'A' tests bit 65.
        return TVariant(element >= 0 && element < 256 && set.RawSet().test(size_t(element)));
    }
};

// Unary operators. Int results are narrowed to the node's type with Wrap like binary ones, and
// Variant cases go to VarNegate and VarNot.
class TUnaryExpr : public TCodeExpr {
public:
    TUnaryOp Op = TUnaryOp::IntNegate;
    TCodeExprPtr Operand;
    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const TVariant value = Operand->Eval(aFrame);
        switch (Op) {
        case TUnaryOp::IntNegate:
            // Negating through unsigned avoids signed overflow for Int64 min, which negates to
            // itself.
            return TVariant(Type->Wrap(qint64(0 - quint64(value.RawInt()))));
        case TUnaryOp::FloatNegate:
            return TVariant(-value.RawDouble());
        case TUnaryOp::BoolNot:
            return TVariant(!value.RawBool());
        case TUnaryOp::IntNot:
            return TVariant(Type->Wrap(~value.RawInt()));
        case TUnaryOp::VarNegate:
            return VarNegate(value);
        case TUnaryOp::VarNot:
            return VarNot(value);
        }
        return TVariant();
    }
};

// ---- conversions ----

class TConvertExpr : public TCodeExpr {
public:
    // Which conversion to make; the compiler picks it from the source and target types, and Type
    // is the target.
    TConvert Kind = TConvert::IntToFloat;
    TCodeExprPtr Operand;
    TVariant Eval(TFrame& aFrame) const override {
        const TVariant value = Operand->Eval(aFrame);
        switch (Kind) {
        case TConvert::IntToFloat:
            return TVariant(double(value.RawInt()));
        case TConvert::WrapInt:
            return TVariant(Type->Wrap(value.RawInt()));
        case TConvert::VarToInt:
            return TVariant(Type->Wrap(value.ToInt64()));
        case TConvert::VarToFloat:
            return TVariant(value.ToDouble());
        case TConvert::VarToString:
            return TVariant(value.ToString());
        case TConvert::VarToChar:
            return TVariant(value.ToChar());
        case TConvert::VarToBool:
            return TVariant(value.ToBoolean());
        case TConvert::OrdToChar:
            // Only the low 16 bits of the ordinal are kept: 65601 becomes char16_t 65, which is
            // 'A'.
            return TVariant(QChar(char16_t(OrdinalOf(value))));
        case TConvert::OrdToInt:
            return TVariant(Type->Wrap(OrdinalOf(value)));
        case TConvert::OrdToBool:
            return TVariant(OrdinalOf(value) != 0);
        case TConvert::OrdToEnum:
            // An enumeration value stays its plain integer ordinal.
            return TVariant(OrdinalOf(value));
        }
        // Reached only for a Kind not listed above, and returns the value unchanged.
        return value;
    }
};

// Gives the target a deep copy of the operand. DeepCopy reports the bytes it allocates to Reserve,
// so copying a large structure counts against the run's memory budget and can stop the run
// part-way through.
class TCopyExpr : public TCodeExpr {
public:
    TCodeExprPtr Operand;
    TVariant Eval(TFrame& aFrame) const override {
        TScriptRun& run = aFrame.Run;
        return Operand->Eval(aFrame).DeepCopy(false, [&run](qint64 aBytes) { run.Reserve(aBytes); });
    }
};

// Changes only the static Type that the compiler sees; the value passes through untouched.
class TRetypeExpr : public TCodeExpr {
public:
    TCodeExprPtr Operand;
    TVariant Eval(TFrame& aFrame) const override { return Operand->Eval(aFrame); }
};

// Checks an "as"-style cast at run time. nil passes through unchanged, and an object whose class
// does not inherit from the target class raises EInvalidCast naming both classes.
class TClassCastExpr : public TCodeExpr {
public:
    TCodeExprPtr Object;
    TVariant Eval(TFrame& aFrame) const override {
        TVariant value = Object->Eval(aFrame);
        const TScriptObjectPtr& object = value.RawObject();
        if (object && !object->Class().InheritsFrom(*Type->Class)) {
            RaiseAt(Pos, aFrame, QStringLiteral("EInvalidCast"),
                    QStringLiteral("Invalid class typecast: %1 is not a %2")
                        .arg(object->Class().Name(), Type->Class->Name()));
        }
        return value;
    }
};

// Tests "is": nil gives false rather than an error, and an object gives true for its own class and
// for every ancestor class.
class TIsExpr : public TCodeExpr {
public:
    TCodeExprPtr Object;
    const TScriptClass* Class = nullptr;
    TVariant Eval(TFrame& aFrame) const override {
        const TVariant value = Object->Eval(aFrame);
        const TScriptObjectPtr& object = value.RawObject();
        return TVariant(object != nullptr && object->Class().InheritsFrom(*Class));
    }
};

// ---- constructors of values ----

class TSetCtorExpr : public TCodeExpr {
public:
    // Each element is a first expression and, for a range, a last one; when last is null the
    // element is the single value first.
    std::vector<std::pair<TCodeExprPtr, TCodeExprPtr>> Elements;
    TVariant Eval(TFrame& aFrame) const override {
        TScriptSetBits bits;
        for (const auto& [first, last] : Elements) {
            const qint64 low = OrdinalOf(first->Eval(aFrame));
            const qint64 high = last ? OrdinalOf(last->Eval(aFrame)) : low;
            // Every value from low to high is checked, so [250..260] sets bits 250 to 255 and then
            // raises at 256, at the position of the element's first expression. When low > high,
            // nothing is added.
            for (qint64 value = low; value <= high; ++value) {
                if (value < 0 || value > 255) {
                    RaiseAt(first->Pos, aFrame, QStringLiteral("ERangeError"),
                            QStringLiteral("Set element out of range (%1)").arg(value));
                }
                bits.set(size_t(value));
            }
        }
        return TVariant::FromSet(bits);
    }
};

class TArrayCtorExpr : public TCodeExpr {
public:
    std::vector<TCodeExprPtr> Elements;
    // A new holder is made on every evaluation, so each run of an array literal yields its own
    // array and a write through one never shows in another.
    TVariant Eval(TFrame& aFrame) const override {
        auto items = std::make_shared<TScriptValues>();
        items->Items.reserve(Elements.size());
        for (const TCodeExprPtr& element : Elements) {
            items->Items.push_back(element->Eval(aFrame));
        }
        return TVariant::FromArray(std::move(items));
    }
};

class TDefaultExpr : public TCodeExpr {
public:
    TVariant Eval(TFrame& aFrame) const override {
        // The type's heap size is charged to the run before its default value is built.
        aFrame.Run.Reserve(Type->HeapBytes);
        return Type->DefaultValue();
    }
};

// ---- calls ----

// Argument storage on the stack for the usual few arguments; values are made only as they are
// bound, since host calls are the interpreter's most frequent operation.
class TArgBuffer {
public:
    // Argument storage: up to kInline (6) values live in the raw fStorage and are constructed only
    // when first used; above 6, all arguments go into the two heap vectors, which are sized up
    // front.
    explicit TArgBuffer(size_t aCount)
        : fCount(aCount) {
        if (aCount > kInline) {
            fHeapValues.resize(aCount);
            fHeapPointers.resize(aCount);
        }
    }
    ~TArgBuffer() {
        // Only the first fMade inline values were ever constructed, so only they are destroyed.
        for (size_t i = 0; i < fMade; ++i) {
            std::destroy_at(InlineValue(i));
        }
    }
    TArgBuffer(const TArgBuffer&) = delete;
    TArgBuffer& operator=(const TArgBuffer&) = delete;

    // Binds argument aIndex to a value; arguments are bound in order.
    void SetValue(size_t aIndex, TVariant aValue) {
        if (fCount > kInline) {
            fHeapValues[aIndex] = std::move(aValue);
            fHeapPointers[aIndex] = &fHeapValues[aIndex];
            return;
        }
        // Constructs every inline slot up to aIndex, including slots of earlier by-reference
        // arguments that only got a pointer. The constructed slots therefore always form the range
        // 0..fMade-1 that the destructor walks. For (var a; b), SetPointer(0) and then SetValue(1)
        // construct slots 0 and 1, leaving fMade at 2.
        while (fMade <= aIndex) {
            std::construct_at(InlineValue(fMade++));
        }
        *InlineValue(aIndex) = std::move(aValue);
        fPointers[aIndex] = InlineValue(aIndex);
    }
    // A by-reference argument stores only the caller's address, and no TVariant is built for it.
    void SetPointer(size_t aIndex, TVariant* aValue) {
        (fCount > kInline ? fHeapPointers[aIndex] : fPointers[aIndex]) = aValue;
    }
    // Passes the pointer array and the count; every entry points either at a value held in the
    // buffer or at the caller's storage.
    TScriptArgs Args() { return TScriptArgs(fCount > kInline ? fHeapPointers.data() : fPointers, fCount); }
    // Holders collected while the arguments are bound. As a member, they live as long as the
    // buffer, which covers the host call.
    std::vector<TScriptValuesPtr> KeepAlive;

private:
    static constexpr size_t kInline = 6;
    size_t fCount;
    size_t fMade = 0;
    alignas(TVariant) unsigned char fStorage[kInline * sizeof(TVariant)];
    TVariant* fPointers[kInline] = {};
    std::vector<TVariant> fHeapValues;
    std::vector<TVariant*> fHeapPointers;

    TVariant* InlineValue(size_t aIndex) { return reinterpret_cast<TVariant*>(fStorage) + aIndex; }
};

// Collects the holders of var arguments for as long as it lives.
class TKeepAliveScope {
public:
    // Installs aKeep as the frame's collector and puts the previous one back when the scope ends,
    // also when an exception unwinds it, so nested bindings each collect into their own list.
    TKeepAliveScope(TFrame& aFrame, std::vector<TScriptValuesPtr>& aKeep)
        : fFrame(aFrame)
        , fPrevious(aFrame.KeepAlive) {
        aFrame.KeepAlive = &aKeep;
    }
    ~TKeepAliveScope() { fFrame.KeepAlive = fPrevious; }
    TKeepAliveScope(const TKeepAliveScope&) = delete;
    TKeepAliveScope& operator=(const TKeepAliveScope&) = delete;

private:
    TFrame& fFrame;
    std::vector<TScriptValuesPtr>* fPrevious;
};

// Evaluates arguments for a host callback: values into the buffer, var and out arguments by address.
void BindHostArgs(TFrame& aFrame, const std::vector<TScriptParamInfo>& aParams,
                  const std::vector<TCodeExprPtr>& aArgs, TArgBuffer& aBuffer) {
    const TKeepAliveScope keep(aFrame, aBuffer.KeepAlive);
    for (size_t i = 0; i < aArgs.size(); ++i) {
        if (aParams[i].ByRef()) {
            TVariant* ref = aArgs[i]->Ref(aFrame);
            if (aParams[i].Mode == TParamMode::Out) {
                aFrame.Run.Reserve(aParams[i].Type->HeapBytes);
                *ref = aParams[i].Type->DefaultValue();
            }
            aBuffer.SetPointer(i, ref);
        } else {
            aBuffer.SetValue(i, aArgs[i]->Eval(aFrame));
        }
    }
}

// Host code fails with the program's own exceptions or standard ones: both become script errors a
// script can catch, placed at the call; memory the system refuses ends the run as "Out of memory".
// A long text a host routine made without asking (one of the host's own routines) is measured
// against the run's budget once it is there.
template <typename F> TVariant GuardHostCall(TFrame& aFrame, const TScriptPos& aPos, F&& aCall) {
    try {
        TVariant result = aCall();
        // Strings of at least kScriptLongString code units make the run take a checkpoint, which
        // measures text that the host built without asking the budget first.
        if (result.IsString() && result.RawString().size() >= kScriptLongString) {
            aFrame.Run.Checkpoint();
        }
        return result;
    } catch (EScriptError& e) {
        PlaceError(e, aPos, aFrame);
        throw;
    } catch (EScriptAborted&) {
        throw;
    } catch (const std::bad_alloc&) {
        OutOfMemoryAt(aPos, aFrame);
    } catch (const Exception& e) {
        RaiseAt(aPos, aFrame, QStringLiteral("Exception"), e.Message());
    } catch (const std::exception& e) {
        RaiseAt(aPos, aFrame, QStringLiteral("Exception"), QString::fromLocal8Bit(e.what()));
    }
}

// Calls a routine compiled from the script. It reserves the frame, binds the arguments in the
// caller's frame, fills unset slots with defaults, then runs the body in a new frame and returns
// the result slot.
class TScriptCallExpr : public TCodeExpr {
public:
    const TCodeRoutine* Routine = nullptr;
    std::vector<TCodeExprPtr> Args;

    TVariant Eval(TFrame& aFrame) const override {
        TScriptRun& run = aFrame.Run;
        const TCodeRoutine& routine = *Routine;
        run.Reserve(routine.FrameBytes);
        // Every call gets fresh slots and reference pointers, so recursion never shares locals
        // between depths.
        std::vector<TVariant> values(routine.SlotTypes.size());
        std::vector<TVariant*> refs(size_t(routine.RefCount));
        std::vector<TScriptValuesPtr> keepAlive;
        const auto& params = routine.Signature.Params;
        // The collector stays installed only while the arguments are bound; keepAlive itself lives
        // until this function returns, so the holders of var arguments outlive the body's run.
        std::optional<TKeepAliveScope> binding(std::in_place, aFrame, keepAlive);
        for (size_t i = 0; i < params.size(); ++i) {
            const int slot = routine.ParamSlots[i];
            if (params[i].ByRef()) {
                refs[size_t(slot)] = Args[i]->Ref(aFrame);
                if (params[i].Mode == TParamMode::Out) {
                    run.Reserve(params[i].Type->HeapBytes);
                    *refs[size_t(slot)] = params[i].Type->DefaultValue();
                }
            } else {
                values[size_t(slot)] = Args[i]->Eval(aFrame);
            }
        }
        // The collector is removed before the body runs, so Ref calls made inside the callee's
        // frame do not add to this call's list.
        binding.reset();
        for (size_t slot = 0; slot < values.size(); ++slot) {
            // Locals, the result and any value slot that binding left empty get their type's
            // default. A Variant slot stays empty, which means Unassigned.
            if (values[slot].IsEmpty() && routine.SlotTypes[slot]->Kind != TTypeKind::Variant) {
                values[slot] = routine.SlotTypes[slot]->DefaultValue();
            }
        }
        // The call counts as one step of work, and EnterCall is paired with LeaveCall through
        // TLeave, so the depth goes back down however the body ends.
        run.Tick();
        run.EnterCall();
        struct TLeave {
            TScriptRun& Run;
            ~TLeave() { Run.LeaveCall(); }
        } leave{run};
        TFrame frame{run, &routine, values.data(), refs.data()};
        try {
            ExecStatement(*routine.Body, frame);
        } catch (EScriptError& e) {
            PlaceError(e, Pos, aFrame);
            throw;
        }
        // A procedure has a negative ResultSlot and returns an empty variant; a function moves its
        // result out of the dying frame.
        return routine.ResultSlot >= 0 ? std::move(values[size_t(routine.ResultSlot)]) : TVariant();
    }
};

class THostCallExpr : public TCodeExpr {
public:
    const TScriptHostRoutineInfo* Routine = nullptr;
    std::vector<TCodeExprPtr> Args;

    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        TArgBuffer buffer(Args.size());
        BindHostArgs(aFrame, Routine->Signature.Params, Args, buffer);
        // Args is taken inside the guarded call, after BindHostArgs has filled every entry, and
        // the buffer outlives the host routine's use of it.
        return GuardHostCall(aFrame, Pos, [&] { return Routine->Body(aFrame.Run, buffer.Args()); });
    }
};

// Calls a host method on an object. With NilIsNoOp, a nil receiver makes the whole call do nothing
// and return an empty value, and the arguments are then not evaluated either.
class TMethodCallExpr : public TCodeExpr {
public:
    TCodeExprPtr Object;
    const TScriptMethod* Method = nullptr;
    std::vector<TCodeExprPtr> Args;
    bool NilIsNoOp = false;

    TVariant Eval(TFrame& aFrame) const override {
        aFrame.Run.CheckStack();
        const TVariant self = Object->Eval(aFrame);
        if (NilIsNoOp && !self.RawObject()) {
            return TVariant();
        }
        TArgBuffer buffer(Args.size());
        BindHostArgs(aFrame, Method->Signature.Params, Args, buffer);
        // LiveObject runs inside the guard, so a nil or freed receiver raises EAccessViolation
        // placed at the call.
        return GuardHostCall(aFrame, Pos,
                             [&] { return Method->Body(aFrame.Run, LiveObject(self), buffer.Args()); });
    }
};

class TConstructExpr : public TCodeExpr {
public:
    TScriptClassPtr Class;
    const TScriptMethod* Constructor = nullptr;
    std::vector<TCodeExprPtr> Args;

    // Creates an object: arguments are bound only when there is a constructor, and the object
    // comes from the class factory if it has one, or else is a plain TScriptObject.
    TVariant Eval(TFrame& aFrame) const override {
        TArgBuffer buffer(Args.size());
        if (Constructor) {
            BindHostArgs(aFrame, Constructor->Signature.Params, Args, buffer);
        }
        return GuardHostCall(aFrame, Pos, [&] {
            const TScriptObjectFactory& factory = Class->Factory();
            TScriptObjectPtr object = factory ? factory(Class) : std::make_shared<TScriptObject>(Class);
            // The object is tracked by the run before the constructor body runs, so an object
            // whose constructor raises is tracked too.
            aFrame.Run.TrackObject(object);
            if (Constructor && Constructor->Body) {
                Constructor->Body(aFrame.Run, *object, buffer.Args());
            }
            return TVariant::FromObject(std::move(object));
        });
    }
};

// Reads and writes a host property; Indexes are bound like arguments against Property->Params, as
// in Values['key'].
class TPropertyExpr : public TCodeExpr {
public:
    TCodeExprPtr Object;
    const TScriptProperty* Property = nullptr;
    std::vector<TCodeExprPtr> Indexes;

    TVariant Eval(TFrame& aFrame) const override {
        const TVariant self = Object->Eval(aFrame);
        TArgBuffer buffer(Indexes.size());
        BindHostArgs(aFrame, Property->Params, Indexes, buffer);
        return GuardHostCall(aFrame, Pos,
                             [&] { return Property->Getter(aFrame.Run, LiveObject(self), buffer.Args()); });
    }
    // Store evaluates the object and the indexes again for the write and passes the value to the
    // setter; the guard's result is discarded.
    void Store(TFrame& aFrame, TVariant aValue) const override {
        const TVariant self = Object->Eval(aFrame);
        TArgBuffer buffer(Indexes.size());
        BindHostArgs(aFrame, Property->Params, Indexes, buffer);
        GuardHostCall(aFrame, Pos, [&] {
            Property->Setter(aFrame.Run, LiveObject(self), buffer.Args(), aValue);
            return TVariant();
        });
    }
};

// ---- statements ----

class TAssignStmt : public TCodeStmt {
public:
    TCodeExprPtr Target;
    TCodeExprPtr Value;
    EFlow Exec(TFrame& aFrame) const override {
        // The value is evaluated before the target's Store, and Store evaluates the target's own
        // subexpressions, so in a[f()] := g() g runs before f.
        Target->Store(aFrame, Value->Eval(aFrame));
        return EFlow::Normal;
    }
};

class TExprStmt : public TCodeStmt {
public:
    TCodeExprPtr Expr;
    EFlow Exec(TFrame& aFrame) const override {
        Expr->Eval(aFrame);
        return EFlow::Normal;
    }
};

class TBlockStmt : public TCodeStmt {
public:
    std::vector<TCodeStmtPtr> Body;
    // Any flow other than Normal, such as Break or Exit, ends the block at once and goes up
    // unchanged for the enclosing loop or routine to handle.
    EFlow Exec(TFrame& aFrame) const override {
        for (const TCodeStmtPtr& stmt : Body) {
            const EFlow flow = ExecStatement(*stmt, aFrame);
            if (flow != EFlow::Normal) {
                return flow;
            }
        }
        return EFlow::Normal;
    }
};

class TIfStmt : public TCodeStmt {
public:
    TCodeExprPtr Cond;
    TCodeStmtPtr Then;
    TCodeStmtPtr Else;
    EFlow Exec(TFrame& aFrame) const override {
        if (Cond->Eval(aFrame).RawBool()) {
            return Then ? ExecStatement(*Then, aFrame) : EFlow::Normal;
        }
        return Else ? ExecStatement(*Else, aFrame) : EFlow::Normal;
    }
};

class TWhileStmt : public TCodeStmt {
public:
    TCodeExprPtr Cond;
    TCodeStmtPtr Body;
    // Break ends the loop and comes out as Normal, and Exit leaves it and goes further up. Any
    // other flow goes on to the next test, and each completed turn ticks the run once.
    EFlow Exec(TFrame& aFrame) const override {
        while (Cond->Eval(aFrame).RawBool()) {
            const EFlow flow = ExecStatement(*Body, aFrame);
            if (flow == EFlow::Break) {
                break;
            }
            if (flow == EFlow::Exit) {
                return flow;
            }
            aFrame.Run.Tick();
        }
        return EFlow::Normal;
    }
};

class TRepeatStmt : public TCodeStmt {
public:
    TCodeStmtPtr Body;
    TCodeExprPtr Cond;
    // The body runs before the first test, and a true condition ends the loop, so the body always
    // runs at least once.
    EFlow Exec(TFrame& aFrame) const override {
        for (;;) {
            const EFlow flow = ExecStatement(*Body, aFrame);
            if (flow == EFlow::Break) {
                break;
            }
            if (flow == EFlow::Exit) {
                return flow;
            }
            if (Cond->Eval(aFrame).RawBool()) {
                break;
            }
            aFrame.Run.Tick();
        }
        return EFlow::Normal;
    }
};

class TForStmt : public TCodeStmt {
public:
    TCodeExprPtr Variable;
    TCodeExprPtr From;
    TCodeExprPtr To;
    bool Downto = false;
    TCodeStmtPtr Body;
    // Both bounds are evaluated once, before the first turn. When the range is empty, the body
    // never runs and the variable is not written.
    EFlow Exec(TFrame& aFrame) const override {
        const qint64 first = OrdinalOf(From->Eval(aFrame));
        const qint64 last = OrdinalOf(To->Eval(aFrame));
        if (Downto ? first < last : first > last) {
            return EFlow::Normal;
        }
        const TScriptType* type = Variable->Type;
        // The variable is set from the local counter on every turn, so a change the body makes to
        // the variable does not alter the count. The equality test after the body stops the loop
        // before the counter could step past last: "for i := 3 to 5" runs 3, 4, 5, and it ends
        // without overflow even when last is Int64 max.
        for (qint64 value = first;; value += Downto ? -1 : 1) {
            *Variable->Ref(aFrame) = MakeOrdinal(type, value);
            const EFlow flow = Body ? ExecStatement(*Body, aFrame) : EFlow::Normal;
            if (flow == EFlow::Break) {
                break;
            }
            if (flow == EFlow::Exit) {
                return flow;
            }
            if (value == last) {
                break;
            }
            aFrame.Run.Tick();
        }
        return EFlow::Normal;
    }
};

class TCaseStmt : public TCodeStmt {
public:
    TCodeExprPtr Selector;
    bool Strings = false;
    std::vector<TCaseLabel> Labels;
    std::vector<TCodeStmtPtr> Branches;
    TCodeStmtPtr Else;
    // Labels are scanned in order and the first match wins. String labels need exact,
    // case-sensitive equality, and ordinal labels match Low..High inclusive, so a single label has
    // Low equal to High.
    EFlow Exec(TFrame& aFrame) const override {
        const TVariant selector = Selector->Eval(aFrame);
        int branch = -1;
        if (Strings) {
            for (const TCaseLabel& label : Labels) {
                if (label.Text == selector.RawString()) {
                    branch = label.Branch;
                    break;
                }
            }
        } else {
            const qint64 value = OrdinalOf(selector);
            for (const TCaseLabel& label : Labels) {
                if (value >= label.Low && value <= label.High) {
                    branch = label.Branch;
                    break;
                }
            }
        }
        if (branch >= 0) {
            const TCodeStmtPtr& body = Branches[size_t(branch)];
            // A matching label whose branch is empty does nothing and still skips the else part.
            return body ? ExecStatement(*body, aFrame) : EFlow::Normal;
        }
        return Else ? ExecStatement(*Else, aFrame) : EFlow::Normal;
    }
};

class TTryExceptStmt : public TCodeStmt {
public:
    TCodeStmtPtr Body;
    std::vector<TExceptHandler> Handlers;
    EFlow Exec(TFrame& aFrame) const override {
        try {
            return ExecStatement(*Body, aFrame);
        } catch (EScriptError& error) {
            // Errors marked to end the run, such as running out of memory, are never given to a
            // script handler.
            if (error.EndsRun()) {
                throw;
            }
            const TScriptClass* errorClass = ErrorClass(aFrame.Run.Program().get(), error);
            // Handlers are tried in order. A handler with no Class catches every error, and one
            // with a class catches the error's class and its descendants.
            for (const TExceptHandler& handler : Handlers) {
                if (handler.Class && !(errorClass && errorClass->InheritsFrom(*handler.Class))) {
                    continue;
                }
                if (handler.VarSlot >= 0) {
                    // The handler's variable gets the error's object, which ErrorObject creates
                    // once and attaches to the error so a re-raise keeps it.
                    aFrame.Values[handler.VarSlot] = TVariant::FromObject(ErrorObject(aFrame.Run, error));
                }
                auto& handled = aFrame.Run.HandledExceptions();
                // The error stays on the run's stack of handled exceptions while the handler body
                // runs, so a bare raise inside it can rethrow it; TPop removes it however the body
                // ends.
                handled.push_back(error);
                struct TPop {
                    std::vector<EScriptError>& Handled;
                    ~TPop() { Handled.pop_back(); }
                } pop{handled};
                return handler.Body ? ExecStatement(*handler.Body, aFrame) : EFlow::Normal;
            }
            // No handler matched, so the same error goes on up.
            throw;
        }
    }
};

class TTryFinallyStmt : public TCodeStmt {
public:
    TCodeStmtPtr Body;
    TCodeStmtPtr Finally;
    EFlow Exec(TFrame& aFrame) const override {
        EFlow flow = EFlow::Normal;
        try {
            flow = ExecStatement(*Body, aFrame);
        } catch (...) {
            ExecStatement(*Finally, aFrame);
            throw;
        }
        const EFlow finallyFlow = ExecStatement(*Finally, aFrame);
        // A finally block that breaks or exits overrides the body's flow. Otherwise the body's
        // flow stands, so an Exit in the body still leaves after the finally block has run.
        return finallyFlow != EFlow::Normal ? finallyFlow : flow;
    }
};

class TRaiseStmt : public TCodeStmt {
public:
    TCodeExprPtr Object;
    EFlow Exec(TFrame& aFrame) const override {
        // A bare raise rethrows a copy of the innermost error being handled, and outside every
        // handler it raises an Exception instead.
        if (!Object) {
            auto& handled = aFrame.Run.HandledExceptions();
            if (handled.empty()) {
                RaiseAt(Pos, aFrame, QStringLiteral("Exception"),
                        QStringLiteral("Re-raising an exception is only allowed in an exception handler"));
            }
            throw EScriptError(handled.back());
        }
        const TVariant value = Object->Eval(aFrame);
        // Raising nil or a freed object fails here with EAccessViolation.
        TScriptObject& object = LiveObject(value);
        const auto* exception = dynamic_cast<const TScriptExceptionObject*>(&object);
        // The message comes from an exception object, and any other raised object uses its class
        // name; the object is attached so that handlers get this same object back.
        EScriptError error(object.Class().Name(), exception ? exception->Message : object.Class().Name());
        error.SetObject(value.RawObject());
        PlaceError(error, Pos, aFrame);
        throw error;
    }
};

class TFlowStmt : public TCodeStmt {
public:
    EFlow Flow = EFlow::Normal;
    // Only returns its flow, such as Break or Exit, and the enclosing loop, block or call acts on
    // it.
    EFlow Exec(TFrame&) const override { return Flow; }
};

class TExitWithStmt : public TCodeStmt {
public:
    TCodeExprPtr Target;
    TCodeExprPtr Value;
    // An exit with a value: it stores the value in the result target and then leaves the routine.
    EFlow Exec(TFrame& aFrame) const override {
        Target->Store(aFrame, Value->Eval(aFrame));
        return EFlow::Exit;
    }
};

// Gives a new expression node its position and static type; Stmt below gives a statement node only
// a position.
template <typename T> std::unique_ptr<T> Node(const TScriptPos& aPos, const TScriptType* aType) {
    auto node = std::make_unique<T>();
    node->Pos = aPos;
    node->Type = aType;
    return node;
}

template <typename T> std::unique_ptr<T> Stmt(const TScriptPos& aPos) {
    auto node = std::make_unique<T>();
    node->Pos = aPos;
    return node;
}

// True for an empty list.
bool AllConstant(const std::vector<TCodeExprPtr>& aList) {
    for (const TCodeExprPtr& item : aList) {
        if (!item->IsConstant) {
            return false;
        }
    }
    return true;
}

} // namespace

// Nodes that are not storage have no address. Every node that the Make* functions flag
// IsAssignable overrides Ref or Store, and Store relies on that.
TVariant* TCodeExpr::Ref(TFrame&) const {
    return nullptr;
}

// The default write goes through Ref, so each node with storage needs to override only Ref.
void TCodeExpr::Store(TFrame& aFrame, TVariant aValue) const {
    *Ref(aFrame) = std::move(aValue);
}

// Only an error without a position gets one, so the innermost place wins and outer statements and
// calls leave it as it is. The main program's frame has no Routine, and such errors get index 0
// and an empty name.
void PlaceError(EScriptError& aError, const TScriptPos& aPos, const TFrame& aFrame) {
    if (!aError.HasPosition() && aPos.IsKnown()) {
        aError.SetPosition(aPos, aFrame.Routine ? aFrame.Routine->Index : 0,
                           aFrame.Routine ? aFrame.Routine->Name : QString());
    }
}

// Each statement checks the stack before it runs, so deep recursion is stopped by the run.
EFlow ExecStatement(const TCodeStmt& aStmt, TFrame& aFrame) {
    aFrame.Run.CheckStack();
    try {
        return aStmt.Exec(aFrame);
    } catch (EScriptError& e) {
        PlaceError(e, aStmt.Pos, aFrame);
        throw;
    }
}

// A frame's cost is its slot values, its reference pointers and the heap size of each slot's type,
// summed. An overflowing sum stays at Int64 max, since every later addition overflows again.
void TCodeRoutine::ComputeFrameBytes() {
    FrameBytes = qint64(SlotTypes.size() * sizeof(TVariant)) + qint64(RefCount) * qint64(sizeof(TVariant*));
    for (const TScriptType* type : SlotTypes) {
        if (__builtin_add_overflow(FrameBytes, type->HeapBytes, &FrameBytes)) {
            FrameBytes = std::numeric_limits<qint64>::max();
        }
    }
}

// Names are matched case-insensitively, the first match wins, and -1 means none.
int TScriptProgram::FindGlobal(const QString& aName) const {
    for (size_t i = 0; i < Globals.size(); ++i) {
        if (Globals[i].Name.compare(aName, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

// Every use of an object through a method, property or raise passes through here: nil and freed
// objects raise EAccessViolation, and the message names the class of a freed one.
TScriptObject& LiveObject(const TVariant& aValue) {
    const TScriptObjectPtr& object = aValue.RawObject();
    if (!object) {
        ScriptRaise(QStringLiteral("EAccessViolation"), QStringLiteral("Access to a nil object"));
    }
    if (object->IsFreed()) {
        ScriptRaise(
            QStringLiteral("EAccessViolation"),
            QStringLiteral("Access to an object of class %1 that was freed").arg(object->Class().Name()));
    }
    return *object;
}

// Integers give themselves, Booleans give 0 or 1, a string gives its first code unit ('A' gives
// 65) or 0 when empty, and every other kind goes through ToInt64.
qint64 OrdinalOf(const TVariant& aValue) {
    switch (aValue.Kind()) {
    case TVarKind::Integer:
        return aValue.RawInt();
    case TVarKind::Boolean:
        return aValue.RawBool() ? 1 : 0;
    case TVarKind::String:
        return aValue.RawString().isEmpty() ? 0 : aValue.RawString().at(0).unicode();
    default:
        return aValue.ToInt64();
    }
}

// Turns an ordinal back into a value of aType, as the for loop needs: a Char keeps the low 16
// bits, an Integer is narrowed with Wrap, and enumerations keep the raw ordinal.
TVariant MakeOrdinal(const TScriptType* aType, qint64 aOrdinal) {
    switch (aType->Kind) {
    case TTypeKind::Char:
        return TVariant(QChar(char16_t(aOrdinal)));
    case TTypeKind::Boolean:
        return TVariant(aOrdinal != 0);
    case TTypeKind::Integer:
        return TVariant(aType->Wrap(aOrdinal));
    default:
        return TVariant(aOrdinal);
    }
}

// The class is taken from the error's attached object if it has one, otherwise by looking up its
// class name in the program's environment, and otherwise it falls back to the standard Exception
// class.
const TScriptClass* ErrorClass(const TScriptProgram* aProgram, const EScriptError& aError) {
    if (aError.Object()) {
        return &aError.Object()->Class();
    }
    if (aProgram && aProgram->Environment) {
        if (const TScriptClassPtr found = aProgram->Environment->FindClass(aError.ClassName())) {
            return found.get();
        }
    }
    return ScriptStandardClasses().Exception.get();
}

// The object is made once and attached to the error, with its class chosen the same way ErrorClass
// chooses it, so every later request for it gets the same tracked object.
TScriptObjectPtr ErrorObject(TScriptRun& aRun, EScriptError& aError) {
    if (!aError.Object()) {
        TScriptClassPtr cls;
        if (aRun.Program() && aRun.Program()->Environment) {
            cls = aRun.Program()->Environment->FindClass(aError.ClassName());
        }
        if (!cls) {
            cls = ScriptStandardClasses().Exception;
        }
        auto object = std::make_shared<TScriptExceptionObject>(cls, aError.Message());
        aRun.TrackObject(object);
        aError.SetObject(std::move(object));
    }
    return aError.Object();
}

TCodeExprPtr MakeConst(const TVariant& aValue, const TScriptType* aType, const TScriptPos& aPos) {
    auto node = Node<TConstExpr>(aPos, aType);
    node->Value = aValue;
    node->IsConstant = true;
    return node;
}

TCodeExprPtr MakeLocal(int aSlot, const TScriptType* aType, const TScriptPos& aPos) {
    auto node = Node<TLocalExpr>(aPos, aType);
    node->Slot = aSlot;
    node->IsAddressable = node->IsAssignable = true;
    return node;
}

TCodeExprPtr MakeRefParam(int aSlot, const TScriptType* aType, const TScriptPos& aPos) {
    auto node = Node<TRefParamExpr>(aPos, aType);
    node->Slot = aSlot;
    node->IsAddressable = node->IsAssignable = true;
    return node;
}

TCodeExprPtr MakeGlobal(int aSlot, const TScriptType* aType, const TScriptPos& aPos) {
    auto node = Node<TGlobalExpr>(aPos, aType);
    node->Slot = aSlot;
    node->IsAddressable = node->IsAssignable = true;
    return node;
}

TCodeExprPtr MakeField(TCodeExprPtr aRecord, int aIndex, const TScriptType* aType, const TScriptPos& aPos) {
    auto node = Node<TFieldExpr>(aPos, aType);
    // A field is storage exactly when its record is, and a constant exactly when its record is.
    node->IsAddressable = node->IsAssignable = aRecord->IsAddressable;
    node->IsConstant = aRecord->IsConstant;
    node->Record = std::move(aRecord);
    node->Index = aIndex;
    return node;
}

TCodeExprPtr MakeElement(TCodeExprPtr aArray, TCodeExprPtr aIndex, qint64 aLow, const TScriptType* aType,
                         const TScriptPos& aPos) {
    auto node = Node<TElementExpr>(aPos, aType);
    // Elements of a dynamic array are storage even when the array value is a temporary.
    node->IsAddressable = node->IsAssignable = aArray->IsAddressable;
    // An element is constant only when both the array and the index are constant.
    node->IsConstant = aArray->IsConstant && aIndex->IsConstant;
    node->Array = std::move(aArray);
    node->Index = std::move(aIndex);
    node->Low = aLow;
    return node;
}

TCodeExprPtr MakeCharOfString(TCodeExprPtr aString, TCodeExprPtr aIndex, const TScriptPos& aPos) {
    auto node = Node<TCharOfStringExpr>(aPos, ScriptTypes().Char);
    // Assignable when the string is storage, but never addressable: Ref keeps the default null,
    // and writes go through Store.
    node->IsAssignable = aString->IsAddressable;
    node->IsConstant = aString->IsConstant && aIndex->IsConstant;
    node->String = std::move(aString);
    node->Index = std::move(aIndex);
    return node;
}

namespace {
template <typename T>
std::unique_ptr<T> MakeBinary(TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptType* aType,
                              const TScriptPos& aPos) {
    auto node = Node<T>(aPos, aType);
    // A binary node is constant only when both operands are.
    node->IsConstant = aLeft->IsConstant && aRight->IsConstant;
    node->Left = std::move(aLeft);
    node->Right = std::move(aRight);
    return node;
}
} // namespace

TCodeExprPtr MakeIntOp(TIntOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptType* aType,
                       const TScriptPos& aPos) {
    auto node = MakeBinary<TIntOpExpr>(std::move(aLeft), std::move(aRight), aType, aPos);
    node->Op = aOp;
    return node;
}

TCodeExprPtr MakeFloatOp(TFloatOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptPos& aPos) {
    auto node = MakeBinary<TFloatOpExpr>(std::move(aLeft), std::move(aRight), ScriptTypes().Double, aPos);
    node->Op = aOp;
    return node;
}

TCodeExprPtr MakeConcat(TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptPos& aPos) {
    return MakeBinary<TConcatExpr>(std::move(aLeft), std::move(aRight), ScriptTypes().String, aPos);
}

TCodeExprPtr MakeBoolOp(TBoolOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptPos& aPos) {
    auto node = MakeBinary<TBoolOpExpr>(std::move(aLeft), std::move(aRight), ScriptTypes().Boolean, aPos);
    node->Op = aOp;
    return node;
}

TCodeExprPtr MakeCompare(TCompareOp aOp, TCompareMode aMode, TCodeExprPtr aLeft, TCodeExprPtr aRight,
                         const TScriptPos& aPos) {
    auto node = MakeBinary<TCompareExpr>(std::move(aLeft), std::move(aRight), ScriptTypes().Boolean, aPos);
    node->Op = aOp;
    node->Mode = aMode;
    return node;
}

TCodeExprPtr MakeVarOp(TVarOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptPos& aPos) {
    auto node = MakeBinary<TVarOpExpr>(std::move(aLeft), std::move(aRight), ScriptTypes().Variant, aPos);
    node->Op = aOp;
    return node;
}

TCodeExprPtr MakeSetOp(TSetOp aOp, TCodeExprPtr aLeft, TCodeExprPtr aRight, const TScriptType* aType,
                       const TScriptPos& aPos) {
    auto node = MakeBinary<TSetOpExpr>(std::move(aLeft), std::move(aRight), aType, aPos);
    node->Op = aOp;
    return node;
}

TCodeExprPtr MakeIn(TCodeExprPtr aElement, TCodeExprPtr aSet, const TScriptPos& aPos) {
    return MakeBinary<TInExpr>(std::move(aElement), std::move(aSet), ScriptTypes().Boolean, aPos);
}

TCodeExprPtr MakeUnary(TUnaryOp aOp, TCodeExprPtr aOperand, const TScriptType* aType,
                       const TScriptPos& aPos) {
    auto node = Node<TUnaryExpr>(aPos, aType);
    node->Op = aOp;
    node->IsConstant = aOperand->IsConstant;
    node->Operand = std::move(aOperand);
    return node;
}

TCodeExprPtr MakeConvert(TConvert aKind, TCodeExprPtr aOperand, const TScriptType* aType) {
    // Takes the position of its operand, since no source text of its own stands for the
    // conversion.
    auto node = Node<TConvertExpr>(aOperand->Pos, aType);
    node->Kind = aKind;
    node->IsConstant = aOperand->IsConstant;
    node->Operand = std::move(aOperand);
    return node;
}

TCodeExprPtr MakeCopy(TCodeExprPtr aOperand) {
    auto node = Node<TCopyExpr>(aOperand->Pos, aOperand->Type);
    node->IsConstant = aOperand->IsConstant;
    node->Operand = std::move(aOperand);
    return node;
}

TCodeExprPtr MakeRetype(TCodeExprPtr aOperand, const TScriptType* aType) {
    auto node = Node<TRetypeExpr>(aOperand->Pos, aType);
    node->IsConstant = aOperand->IsConstant;
    node->Operand = std::move(aOperand);
    return node;
}

TCodeExprPtr MakeClassCast(TCodeExprPtr aObject, const TScriptType* aClassType, const TScriptPos& aPos) {
    auto node = Node<TClassCastExpr>(aPos, aClassType);
    node->Object = std::move(aObject);
    return node;
}

TCodeExprPtr MakeIs(TCodeExprPtr aObject, const TScriptClass* aClass, const TScriptPos& aPos) {
    auto node = Node<TIsExpr>(aPos, ScriptTypes().Boolean);
    node->Object = std::move(aObject);
    node->Class = aClass;
    return node;
}

TCodeExprPtr MakeSetCtor(std::vector<std::pair<TCodeExprPtr, TCodeExprPtr>> aElements,
                         const TScriptType* aType, const TScriptPos& aPos) {
    auto node = Node<TSetCtorExpr>(aPos, aType);
    // Starts as constant and stays so only while every first and every present last is constant;
    // an empty set constructor is constant.
    node->IsConstant = true;
    for (const auto& [first, last] : aElements) {
        node->IsConstant = node->IsConstant && first->IsConstant && (!last || last->IsConstant);
    }
    node->Elements = std::move(aElements);
    return node;
}

TCodeExprPtr MakeArrayCtor(std::vector<TCodeExprPtr> aElements, const TScriptType* aType,
                           const TScriptPos& aPos) {
    auto node = Node<TArrayCtorExpr>(aPos, aType);
    node->IsConstant = AllConstant(aElements);
    node->Elements = std::move(aElements);
    return node;
}

TCodeExprPtr MakeDefault(const TScriptType* aType, const TScriptPos& aPos) {
    return Node<TDefaultExpr>(aPos, aType);
}

TCodeExprPtr MakeScriptCall(const TCodeRoutine* aRoutine, std::vector<TCodeExprPtr> aArgs,
                            const TScriptPos& aPos) {
    // Procedures get the Void type, and IsCall is set for each of the four call builders.
    auto node = Node<TScriptCallExpr>(aPos, aRoutine->Signature.Result ? aRoutine->Signature.Result
                                                                       : ScriptTypes().Void);
    node->Routine = aRoutine;
    node->Args = std::move(aArgs);
    node->IsCall = true;
    return node;
}

TCodeExprPtr MakeHostCall(const TScriptHostRoutineInfo* aRoutine, std::vector<TCodeExprPtr> aArgs,
                          const TScriptPos& aPos) {
    auto node = Node<THostCallExpr>(aPos, aRoutine->Signature.Result ? aRoutine->Signature.Result
                                                                     : ScriptTypes().Void);
    node->Routine = aRoutine;
    node->Args = std::move(aArgs);
    node->IsCall = true;
    return node;
}

TCodeExprPtr MakeMethodCall(TCodeExprPtr aObject, const TScriptMethod* aMethod,
                            std::vector<TCodeExprPtr> aArgs, bool aNilIsNoOp, const TScriptPos& aPos) {
    auto node = Node<TMethodCallExpr>(aPos, aMethod->Signature.Result ? aMethod->Signature.Result
                                                                      : ScriptTypes().Void);
    node->Object = std::move(aObject);
    node->Method = aMethod;
    node->Args = std::move(aArgs);
    node->NilIsNoOp = aNilIsNoOp;
    node->IsCall = true;
    return node;
}

TCodeExprPtr MakeConstruct(TScriptClassPtr aClass, const TScriptMethod* aConstructor,
                           std::vector<TCodeExprPtr> aArgs, const TScriptPos& aPos) {
    auto node = Node<TConstructExpr>(aPos, aClass->Type());
    node->Class = std::move(aClass);
    node->Constructor = aConstructor;
    node->Args = std::move(aArgs);
    node->IsCall = true;
    return node;
}

TCodeExprPtr MakeProperty(TCodeExprPtr aObject, const TScriptProperty* aProperty,
                          std::vector<TCodeExprPtr> aIndexes, const TScriptPos& aPos) {
    auto node = Node<TPropertyExpr>(aPos, aProperty->Type);
    node->Object = std::move(aObject);
    node->Property = aProperty;
    node->Indexes = std::move(aIndexes);
    // Assignable only when the property has a setter; it is never addressable, since Ref keeps the
    // default null.
    node->IsAssignable = bool(aProperty->Setter);
    node->IsProperty = true;
    return node;
}

TCodeStmtPtr MakeAssign(TCodeExprPtr aTarget, TCodeExprPtr aValue, const TScriptPos& aPos) {
    auto node = Stmt<TAssignStmt>(aPos);
    node->Target = std::move(aTarget);
    node->Value = std::move(aValue);
    return node;
}

TCodeStmtPtr MakeExprStmt(TCodeExprPtr aExpr, const TScriptPos& aPos) {
    auto node = Stmt<TExprStmt>(aPos);
    node->Expr = std::move(aExpr);
    return node;
}

TCodeStmtPtr MakeBlock(std::vector<TCodeStmtPtr> aBody, const TScriptPos& aPos) {
    auto node = Stmt<TBlockStmt>(aPos);
    node->Body = std::move(aBody);
    return node;
}

TCodeStmtPtr MakeIf(TCodeExprPtr aCond, TCodeStmtPtr aThen, TCodeStmtPtr aElse, const TScriptPos& aPos) {
    auto node = Stmt<TIfStmt>(aPos);
    node->Cond = std::move(aCond);
    node->Then = std::move(aThen);
    node->Else = std::move(aElse);
    return node;
}

TCodeStmtPtr MakeWhile(TCodeExprPtr aCond, TCodeStmtPtr aBody, const TScriptPos& aPos) {
    auto node = Stmt<TWhileStmt>(aPos);
    node->Cond = std::move(aCond);
    node->Body = std::move(aBody);
    return node;
}

TCodeStmtPtr MakeRepeat(TCodeStmtPtr aBody, TCodeExprPtr aCond, const TScriptPos& aPos) {
    auto node = Stmt<TRepeatStmt>(aPos);
    node->Body = std::move(aBody);
    node->Cond = std::move(aCond);
    return node;
}

TCodeStmtPtr MakeFor(TCodeExprPtr aVariable, TCodeExprPtr aFrom, TCodeExprPtr aTo, bool aDownto,
                     TCodeStmtPtr aBody, const TScriptPos& aPos) {
    auto node = Stmt<TForStmt>(aPos);
    node->Variable = std::move(aVariable);
    node->From = std::move(aFrom);
    node->To = std::move(aTo);
    node->Downto = aDownto;
    node->Body = std::move(aBody);
    return node;
}

TCodeStmtPtr MakeCase(TCodeExprPtr aSelector, bool aStrings, std::vector<TCaseLabel> aLabels,
                      std::vector<TCodeStmtPtr> aBranches, TCodeStmtPtr aElse, const TScriptPos& aPos) {
    auto node = Stmt<TCaseStmt>(aPos);
    node->Selector = std::move(aSelector);
    node->Strings = aStrings;
    node->Labels = std::move(aLabels);
    node->Branches = std::move(aBranches);
    node->Else = std::move(aElse);
    return node;
}

TCodeStmtPtr MakeTryExcept(TCodeStmtPtr aBody, std::vector<TExceptHandler> aHandlers,
                           const TScriptPos& aPos) {
    auto node = Stmt<TTryExceptStmt>(aPos);
    node->Body = std::move(aBody);
    node->Handlers = std::move(aHandlers);
    return node;
}

TCodeStmtPtr MakeTryFinally(TCodeStmtPtr aBody, TCodeStmtPtr aFinally, const TScriptPos& aPos) {
    auto node = Stmt<TTryFinallyStmt>(aPos);
    node->Body = std::move(aBody);
    node->Finally = std::move(aFinally);
    return node;
}

TCodeStmtPtr MakeRaise(TCodeExprPtr aObject, const TScriptPos& aPos) {
    auto node = Stmt<TRaiseStmt>(aPos);
    node->Object = std::move(aObject);
    return node;
}

TCodeStmtPtr MakeFlow(EFlow aFlow, const TScriptPos& aPos) {
    auto node = Stmt<TFlowStmt>(aPos);
    node->Flow = aFlow;
    return node;
}

// aResultTarget is the routine's result storage, which the node writes before it returns Exit.
TCodeStmtPtr MakeExitWith(TCodeExprPtr aResultTarget, TCodeExprPtr aValue, const TScriptPos& aPos) {
    auto node = Stmt<TExitWithStmt>(aPos);
    node->Target = std::move(aResultTarget);
    node->Value = std::move(aValue);
    return node;
}
