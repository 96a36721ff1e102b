/*
 * Implements TVariant's constructors for its reference-backed kinds, its conversions between
 * kinds, deep copying of value aggregates, and the operators the interpreter applies to Variants:
 * binary arithmetic and logic, negation, not and comparison. Conversions follow one scheme:
 * Unassigned reads as 0, '' or False; Booleans count as -1 and 0 in arithmetic; strings are parsed
 * with ScriptTryStrToInt64 or ScriptTryStrToFloat; and a value that cannot convert raises
 * EVariantTypeCastError through ScriptCastError. Integer arithmetic wraps modulo 2^64, while
 * division by zero raises the script's EDivByZero, EZeroDivide or EInvalidOp. Null passes through
 * every operator unchanged and, in comparison, sorts before every other value.
 */
#include "uScriptVariant.h"

#include "uScriptErrors.h"
#include "uScriptFormat.h"

#include <cmath>
#include <limits>

namespace {

bool IsIntegralString(const QString& aText, qint64& aValue) {
    return ScriptTryStrToInt64(aText, aValue);
}

// A string operand read as a number: an integer when it is one, else a double.
TVariant StringAsNumber(const TVariant& aValue) {
    qint64 integer = 0;
    if (IsIntegralString(aValue.RawString(), integer)) {
        return TVariant(integer);
    }
    return TVariant(aValue.ToDouble());
}

// Operands of arithmetic: Unassigned is 0, Booleans are -1 and 0, strings are numbers.
TVariant AsNumber(const TVariant& aValue) {
    // Null, objects, arrays, records and sets cannot be numbers, so they raise a cast error.
    switch (aValue.Kind()) {
    case TVarKind::Empty:
        return TVariant(qint64(0));
    case TVarKind::Boolean:
        return TVariant(qint64(aValue.RawBool() ? -1 : 0));
    case TVarKind::Integer:
    case TVarKind::Double:
        return aValue;
    case TVarKind::String:
        return StringAsNumber(aValue);
    default:
        ScriptCastError(aValue, QStringLiteral("Double"));
    }
}

// The sum is computed on unsigned values, which wrap without undefined behavior, so Int64's
// maximum plus 1 gives its minimum.
qint64 WrapAdd(qint64 a, qint64 b) {
    return qint64(quint64(a) + quint64(b));
}
qint64 WrapSub(qint64 a, qint64 b) {
    return qint64(quint64(a) - quint64(b));
}
qint64 WrapMul(qint64 a, qint64 b) {
    return qint64(quint64(a) * quint64(b));
}

// Only integer div and mod raise this; division with / raises the floating-point errors instead.
[[noreturn]] void DivByZero() {
    ScriptRaise(QStringLiteral("EDivByZero"), QStringLiteral("Division by zero"));
}

} // namespace

TVariant TVariant::MakeNull() {
    TVariant result;
    result.fData = TNull{};
    return result;
}

TVariant TVariant::FromObject(TScriptObjectPtr aObject) {
    TVariant result;
    result.fData = TObjectRef{std::move(aObject)};
    return result;
}

TVariant TVariant::FromArray(TScriptValuesPtr aItems) {
    TVariant result;
    result.fData = TArrayRef{std::move(aItems)};
    return result;
}

TVariant TVariant::FromRecord(TScriptValuesPtr aFields) {
    TVariant result;
    result.fData = TRecordRef{std::move(aFields)};
    return result;
}

// The bits are copied once into a const shared block, which later copies of the Variant share.
TVariant TVariant::FromSet(const TScriptSetBits& aBits) {
    TVariant result;
    result.fData = TSetRef{std::make_shared<const TScriptSetBits>(aBits)};
    return result;
}

// An empty set holds no block; RawSet reads the missing block as the static empty set.
TVariant TVariant::EmptySet() {
    TVariant result;
    result.fData = TSetRef{};
    return result;
}

// The value must be a set, or std::get throws std::bad_variant_access.
const TScriptSetBits& TVariant::RawSet() const {
    static const TScriptSetBits kEmpty;
    const auto& ref = std::get<TSetRef>(fData);
    return ref.Ptr ? *ref.Ptr : kEmpty;
}

// The name shown in cast errors: 5 reports Integer and 3000000000 reports Int64, following the
// 32-bit range.
QString TVariant::TypeName() const {
    switch (Kind()) {
    case TVarKind::Empty:
        return QStringLiteral("Empty");
    case TVarKind::Null:
        return QStringLiteral("Null");
    case TVarKind::Boolean:
        return QStringLiteral("Boolean");
    case TVarKind::Integer:
        return RawInt() >= std::numeric_limits<qint32>::min() &&
                       RawInt() <= std::numeric_limits<qint32>::max()
                   ? QStringLiteral("Integer")
                   : QStringLiteral("Int64");
    case TVarKind::Double:
        return QStringLiteral("Double");
    case TVarKind::String:
        return QStringLiteral("String");
    case TVarKind::Object:
        return QStringLiteral("Object");
    case TVarKind::Array:
        return QStringLiteral("Array");
    case TVarKind::Record:
        return QStringLiteral("Record");
    case TVarKind::Set:
        return QStringLiteral("Set");
    }
    return QString();
}

void ScriptCastError(const TVariant& aFrom, const QString& aTo) {
    ScriptRaise(
        QStringLiteral("EVariantTypeCastError"),
        QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(aFrom.TypeName(), aTo));
}

// A string is trimmed and then matched against True or False in any case; otherwise it is read as
// a number, so '0.0' is False and ' 2 ' is True, while 'yes' raises.
bool TVariant::ToBoolean() const {
    switch (Kind()) {
    case TVarKind::Empty:
        return false;
    case TVarKind::Boolean:
        return RawBool();
    case TVarKind::Integer:
        return RawInt() != 0;
    case TVarKind::Double:
        return RawDouble() != 0;
    case TVarKind::String: {
        const QString text = RawString().trimmed();
        if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
            return false;
        }
        double number = 0;
        if (ScriptTryStrToFloat(text, number)) {
            return number != 0;
        }
        break;
    }
    default:
        break;
    }
    ScriptCastError(*this, QStringLiteral("Boolean"));
}

// Doubles are rounded with nearbyint, which under the default rounding mode sends halves to even:
// 2.5 gives 2 and 3.5 gives 4. Only values in [-2^63, 2^63) convert; larger values, and NaN, which
// fails both comparisons, raise.
qint64 TVariant::ToInt64() const {
    switch (Kind()) {
    case TVarKind::Empty:
        return 0;
    case TVarKind::Boolean:
        return RawBool() ? -1 : 0;
    case TVarKind::Integer:
        return RawInt();
    case TVarKind::Double: {
        const double rounded = std::nearbyint(RawDouble());
        if (rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18) {
            return qint64(rounded);
        }
        break;
    }
    case TVarKind::String: {
        // Trying the integer parse first keeps integers above 2^53 exact, which a round trip
        // through double would not.
        qint64 integer = 0;
        if (IsIntegralString(RawString(), integer)) {
            return integer;
        }
        double number = 0;
        if (ScriptTryStrToFloat(RawString(), number)) {
            return TVariant(number).ToInt64();
        }
        break;
    }
    default:
        break;
    }
    ScriptCastError(*this, QStringLiteral("Int64"));
}

// An Integer above 2^53 may lose its lowest digits when converted to double.
double TVariant::ToDouble() const {
    switch (Kind()) {
    case TVarKind::Empty:
        return 0;
    case TVarKind::Boolean:
        return RawBool() ? -1 : 0;
    case TVarKind::Integer:
        return double(RawInt());
    case TVarKind::Double:
        return RawDouble();
    case TVarKind::String: {
        double number = 0;
        if (ScriptTryStrToFloat(RawString(), number)) {
            return number;
        }
        break;
    }
    default:
        break;
    }
    ScriptCastError(*this, QStringLiteral("Double"));
}

QString TVariant::ToString() const {
    switch (Kind()) {
    case TVarKind::Empty:
        return QString();
    case TVarKind::Boolean:
        return RawBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TVarKind::Integer:
        return QString::number(RawInt());
    case TVarKind::Double:
        return ScriptFloatToStr(RawDouble());
    case TVarKind::String:
        return RawString();
    default:
        break;
    }
    ScriptCastError(*this, QStringLiteral("String"));
}

// The conversion goes through the text, so the Integer 65 gives '6', not 'A'. An empty text gives
// #0 and a longer one its first UTF-16 unit.
QChar TVariant::ToChar() const {
    const QString text = ToString();
    return text.isEmpty() ? QChar(0) : text.at(0);
}

// Records are always copied, and arrays only when aDynamicArray is false, since dynamic arrays are
// shared by reference. aReserve is called before each block is allocated, with the block size plus
// one slot per item; for a record of 3 fields that is kScriptValuesBlockBytes + 3 *
// sizeof(TVariant). This lets the caller charge the bytes or raise before any memory is taken.
TVariant TVariant::DeepCopy(bool aDynamicArray, const std::function<void(qint64)>& aReserve) const {
    const TScriptValuesPtr* parts = nullptr;
    if (Kind() == TVarKind::Record) {
        parts = &RawRecord();
    } else if (Kind() == TVarKind::Array && !aDynamicArray) {
        parts = &RawArray();
    }
    if (!parts || !*parts) {
        return *this;
    }
    const std::vector<TVariant>& items = (*parts)->Items;
    if (aReserve) {
        aReserve(kScriptValuesBlockBytes + qint64(items.size() * sizeof(TVariant)));
    }
    auto copy = std::make_shared<TScriptValues>();
    copy->Items.reserve(items.size());
    for (const TVariant& item : items) {
        copy->Items.push_back(item.DeepCopy(false, aReserve));
    }
    return Kind() == TVarKind::Record ? FromRecord(std::move(copy)) : FromArray(std::move(copy));
}

// The checks run in a fixed order: Null, then string concatenation, then Boolean logic, then
// numeric operations. '' + Unassigned gives '', Unassigned + Unassigned gives 0, and '1' + 2 gives
// 3, because a number on one side turns the string into a number.
TVariant VarBinary(TVarOp aOp, const TVariant& aLeft, const TVariant& aRight) {
    const bool logical = aOp == TVarOp::And || aOp == TVarOp::Or || aOp == TVarOp::Xor;
    if (aLeft.IsNull() || aRight.IsNull()) {
        return TVariant::MakeNull();
    }
    if (aOp == TVarOp::Add && (aLeft.IsString() || aLeft.IsEmpty()) &&
        (aRight.IsString() || aRight.IsEmpty()) && !(aLeft.IsEmpty() && aRight.IsEmpty())) {
        return TVariant(aLeft.ToString() + aRight.ToString());
    }
    // Logic on two Booleans stays Boolean. With any other operands it is bitwise on integers, so
    // True and 1 gives -1 & 1 = 1.
    if (logical && aLeft.Kind() == TVarKind::Boolean && aRight.Kind() == TVarKind::Boolean) {
        const bool l = aLeft.RawBool();
        const bool r = aRight.RawBool();
        return TVariant(aOp == TVarOp::And ? l && r : aOp == TVarOp::Or ? l || r : l != r);
    }
    const TVariant left = AsNumber(aLeft);
    const TVariant right = AsNumber(aRight);
    const bool integers = left.Kind() == TVarKind::Integer && right.Kind() == TVarKind::Integer;
    switch (aOp) {
    case TVarOp::Add:
        return integers ? TVariant(WrapAdd(left.RawInt(), right.RawInt()))
                        : TVariant(left.ToDouble() + right.ToDouble());
    case TVarOp::Subtract:
        return integers ? TVariant(WrapSub(left.RawInt(), right.RawInt()))
                        : TVariant(left.ToDouble() - right.ToDouble());
    case TVarOp::Multiply:
        return integers ? TVariant(WrapMul(left.RawInt(), right.RawInt()))
                        : TVariant(left.ToDouble() * right.ToDouble());
    // / always gives a Double: 7 / 2 is 3.5, 0 / 0 raises EInvalidOp, and 1 / 0 raises
    // EZeroDivide.
    case TVarOp::Divide: {
        const double divisor = right.ToDouble();
        if (divisor == 0) {
            if (left.ToDouble() == 0) {
                ScriptRaise(QStringLiteral("EInvalidOp"), QStringLiteral("Invalid floating point operation"));
            }
            ScriptRaise(QStringLiteral("EZeroDivide"), QStringLiteral("Floating point division by zero"));
        }
        return TVariant(left.ToDouble() / divisor);
    }
    default:
        break;
    }
    // Double operands are rounded first, so 7.6 div 2 becomes 8 div 2 = 4.
    const qint64 l = left.ToInt64();
    const qint64 r = right.ToInt64();
    switch (aOp) {
    case TVarOp::IntDivide:
        if (r == 0) {
            DivByZero();
        }
        // Division by -1 is done by wrapping negation, since Int64's minimum / -1 overflows in
        // C++. The quotient truncates toward zero, so -7 div 2 gives -3.
        return TVariant(r == -1 ? WrapSub(0, l) : l / r);
    case TVarOp::Modulus:
        if (r == 0) {
            DivByZero();
        }
        // -7 mod 2 gives -1, the remainder taking the sign of the dividend.
        return TVariant(r == -1 ? qint64(0) : l % r);
    case TVarOp::And:
        return TVariant(l & r);
    case TVarOp::Or:
        return TVariant(l | r);
    case TVarOp::Xor:
        return TVariant(l ^ r);
    case TVarOp::Shl:
        // Shift counts outside 0..63 give 0. Shr shifts the unsigned bits, so -1 shr 60 gives 15.
        return TVariant(r >= 64 || r < 0 ? qint64(0) : qint64(quint64(l) << r));
    case TVarOp::Shr:
        return TVariant(r >= 64 || r < 0 ? qint64(0) : qint64(quint64(l) >> r));
    default:
        break;
    }
    // An operator that none of the branches handles gives Unassigned.
    return TVariant();
}

// Negation wraps, so Int64's minimum negates to itself. True counts as -1 and negates to 1.
TVariant VarNegate(const TVariant& aValue) {
    if (aValue.IsNull()) {
        return aValue;
    }
    const TVariant number = AsNumber(aValue);
    if (number.Kind() == TVarKind::Integer) {
        return TVariant(WrapSub(0, number.RawInt()));
    }
    return TVariant(-number.RawDouble());
}

// not is logical on a Boolean and bitwise on anything else: not 0 gives -1 and not '5' gives -6.
TVariant VarNot(const TVariant& aValue) {
    if (aValue.IsNull()) {
        return aValue;
    }
    if (aValue.Kind() == TVarKind::Boolean) {
        return TVariant(!aValue.RawBool());
    }
    return TVariant(~aValue.ToInt64());
}

int VarCompare(const TVariant& aLeft, const TVariant& aRight) {
    const auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    if (aLeft.IsNull() || aRight.IsNull()) {
        return aLeft.IsNull() && aRight.IsNull() ? 0 : aLeft.IsNull() ? -1 : 1;
    }
    const bool leftText = aLeft.IsString() || aLeft.IsEmpty();
    const bool rightText = aRight.IsString() || aRight.IsEmpty();
    if (leftText && rightText) {
        const int result = aLeft.ToString().compare(aRight.ToString());
        return sign(result, 0);
    }
    if (aLeft.Kind() == TVarKind::Boolean && aRight.Kind() == TVarKind::Boolean) {
        return sign(int(aLeft.RawBool()), int(aRight.RawBool()));
    }
    // A string beside a number compares as a number when it reads as one, else both as text.
    double left = 0;
    double right = 0;
    // A failed parse leaves the string side unread; then both sides compare as text, so 'abc'
    // against 9 compares 'abc' with '9' and gives 1.
    const bool leftNumber = !aLeft.IsString() || ScriptTryStrToFloat(aLeft.RawString(), left);
    const bool rightNumber = !aRight.IsString() || ScriptTryStrToFloat(aRight.RawString(), right);
    if (!leftNumber || !rightNumber) {
        return sign(aLeft.ToString().compare(aRight.ToString()), 0);
    }
    // Two integers compare exactly, without a round trip through double.
    if (aLeft.Kind() == TVarKind::Integer && aRight.Kind() == TVarKind::Integer) {
        return sign(aLeft.RawInt(), aRight.RawInt());
    }
    // A string side already holds its parsed value from the test above.
    if (!aLeft.IsString()) {
        left = aLeft.ToDouble();
    }
    if (!aRight.IsString()) {
        right = aRight.ToDouble();
    }
    return sign(left, right);
}
