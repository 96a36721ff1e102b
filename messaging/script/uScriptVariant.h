// The script's value: a Delphi-like Variant (Unassigned, Null, Boolean, Integer, Double, String) that
// also carries what typed script variables hold (objects, arrays, records, sets). Conversions and the
// operators on two variants follow Delphi's rules; a failed conversion raises the script error
// "Could not convert variant of type (X) into type (Y)".
#pragma once

#include <QString>
#include <bitset>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class TScriptObject;
class TVariant;
using TScriptObjectPtr = std::shared_ptr<TScriptObject>;

// The elements of an array or the fields of a record. Static arrays and records are values (copied
// on assignment, TVariant::DeepCopy); dynamic arrays are shared, as in Delphi.
struct TScriptValues {
    std::vector<TVariant> Items;
};
using TScriptValuesPtr = std::shared_ptr<TScriptValues>;
// What the block of one TScriptValues takes beside its items: its shared owner, the vector and the
// allocator's headers.
constexpr qint64 kScriptValuesBlockBytes = 96;

// A set of ordinals 0..255, as Pascal sets are. Never changed once made, so it can be shared.
using TScriptSetBits = std::bitset<256>;

enum class TVarKind : quint8 { Empty, Null, Boolean, Integer, Double, String, Object, Array, Record, Set };

class TVariant {
public:
    TVariant() = default; // Unassigned
    TVariant(bool aValue)
        : fData(aValue) {}
    TVariant(int aValue)
        : fData(qint64(aValue)) {}
    TVariant(qint64 aValue)
        : fData(aValue) {}
    TVariant(double aValue)
        : fData(aValue) {}
    TVariant(const QString& aValue)
        : fData(aValue) {}
    TVariant(QString&& aValue)
        : fData(std::move(aValue)) {}
    TVariant(QChar aValue)
        : fData(QString(aValue)) {}
    TVariant(const char*) = delete; // say QStringLiteral

    static TVariant MakeNull();
    static TVariant FromObject(TScriptObjectPtr aObject); // a null pointer is nil
    static TVariant Nil() { return FromObject(nullptr); }
    static TVariant FromArray(TScriptValuesPtr aItems);
    static TVariant FromRecord(TScriptValuesPtr aFields);
    static TVariant FromSet(const TScriptSetBits& aBits);
    static TVariant EmptySet(); // holds no block

    TVarKind Kind() const { return static_cast<TVarKind>(fData.index()); }
    bool IsEmpty() const { return Kind() == TVarKind::Empty; }
    bool IsNull() const { return Kind() == TVarKind::Null; }
    bool IsString() const { return Kind() == TVarKind::String; }
    bool IsNumber() const { return Kind() == TVarKind::Integer || Kind() == TVarKind::Double; }

    // Direct access when the kind is known (the compiler has checked it).
    bool RawBool() const { return std::get<bool>(fData); }
    qint64 RawInt() const { return std::get<qint64>(fData); }
    double RawDouble() const { return std::get<double>(fData); }
    const QString& RawString() const { return std::get<QString>(fData); }
    QString& MutableString() { return std::get<QString>(fData); }
    const TScriptObjectPtr& RawObject() const { return std::get<TObjectRef>(fData).Ptr; }
    const TScriptValuesPtr& RawArray() const { return std::get<TArrayRef>(fData).Ptr; }
    const TScriptValuesPtr& RawRecord() const { return std::get<TRecordRef>(fData).Ptr; }
    const TScriptSetBits& RawSet() const;

    // Delphi's conversions of a variant.
    bool ToBoolean() const;
    qint64 ToInt64() const;
    double ToDouble() const;
    QString ToString() const;
    QChar ToChar() const; // the first character; an empty string gives #0

    // The kind's name as the conversion errors show it ("Null", "String", "Int64" ...).
    QString TypeName() const;

    // A copy that shares nothing with this value's static arrays and records; dynamic arrays stay
    // shared (aDynamicArray tells an array value which of the two it is). aReserve, when given, is
    // told the bytes of each block before the copy makes it (a run's budget may refuse it).
    TVariant DeepCopy(bool aDynamicArray = false, const std::function<void(qint64)>& aReserve = {}) const;

private:
    struct TNull {};
    struct TObjectRef {
        TScriptObjectPtr Ptr;
    };
    struct TArrayRef {
        TScriptValuesPtr Ptr;
    };
    struct TRecordRef {
        TScriptValuesPtr Ptr;
    };
    struct TSetRef {
        std::shared_ptr<const TScriptSetBits> Ptr;
    };
    std::variant<std::monostate, TNull, bool, qint64, double, QString, TObjectRef, TArrayRef, TRecordRef,
                 TSetRef>
        fData;
};

// "Could not convert variant of type (aFrom) into type (aTo)" as the script error EVariantTypeCastError.
[[noreturn]] void ScriptCastError(const TVariant& aFrom, const QString& aTo);

// Operators on two variants, with Delphi's rules: Null in arithmetic gives Null, Unassigned counts
// as 0 or '', two strings join or compare as text, a string beside a number is read as a number.
enum class TVarOp { Add, Subtract, Multiply, Divide, IntDivide, Modulus, And, Or, Xor, Shl, Shr };
TVariant VarBinary(TVarOp aOp, const TVariant& aLeft, const TVariant& aRight);
TVariant VarNegate(const TVariant& aValue);
TVariant VarNot(const TVariant& aValue);

// -1, 0 or 1. Null equals Null and is less than every other value.
int VarCompare(const TVariant& aLeft, const TVariant& aRight);
