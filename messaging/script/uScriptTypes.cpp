/*
 * Implements the queries the compiler and runtime put to a TScriptType: whether it is ordinal or
 * fits a Variant, field lookup, fresh default values, bounded counts of value parts and range
 * sizes, heap-byte totals, integer wrapping and display names. Counts and byte totals are capped
 * at a ceiling or at Int64's maximum rather than overflowing, so a huge static array type gives a
 * capped figure instead of a wrong small one. ComputeHeapBytes reads the HeapBytes of its element
 * or field types, so those must be computed first. TScriptTypeTable owns the types it makes and
 * maps names to them, and ScriptTypes builds the table of built-in types once and hands out that
 * same instance afterwards.
 */
#include "uScriptTypes.h"

#include <algorithm>
#include <limits>

bool TScriptType::IsOrdinal() const {
    return Kind == TTypeKind::Integer || Kind == TTypeKind::Char || Kind == TTypeKind::Enum ||
           Kind == TTypeKind::Boolean;
}

bool TScriptType::FitsVariant() const {
    switch (Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Float:
    case TTypeKind::String:
    case TTypeKind::Char:
    case TTypeKind::Boolean:
    case TTypeKind::Variant:
    case TTypeKind::Enum:
        return true;
    default:
        return false;
    }
}

// A linear search that ignores case; when two fields share a name, the first one wins.
int TScriptType::FieldIndex(const QString& aName) const {
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (Fields[i].Name.compare(aName, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

// An integer type defaults to 0 whatever its range, while an enumeration defaults to its first
// ordinal, Low.
TVariant TScriptType::DefaultValue() const {
    switch (Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Enum:
        return TVariant(qint64(Kind == TTypeKind::Integer ? 0 : Low));
    case TTypeKind::Float:
        return TVariant(0.0);
    case TTypeKind::String:
        return TVariant(QString());
    case TTypeKind::Char:
        // The default Char is a one-character string holding U+0000, not an empty string.
        return TVariant(QString(QChar(0)));
    case TTypeKind::Boolean:
        return TVariant(false);
    case TTypeKind::Set:
        return TVariant::EmptySet();
    case TTypeKind::Class:
    case TTypeKind::Nil:
        return TVariant::Nil();
    case TTypeKind::StaticArray: {
        // Counted, not run from Low to High: an index type may end at High(Int64).
        const qint64 count = OrdinalCount(std::numeric_limits<qint64>::max());
        auto items = std::make_shared<TScriptValues>();
        items->Items.reserve(size_t(count));
        // Each element gets its own DefaultValue call, so nested records and arrays get their own
        // blocks rather than one shared block.
        for (qint64 i = 0; i < count; ++i) {
            items->Items.push_back(Element->DefaultValue());
        }
        return TVariant::FromArray(std::move(items));
    }
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
    case TTypeKind::ArrayOfConst:
        return TVariant::FromArray(std::make_shared<TScriptValues>());
    case TTypeKind::Record: {
        auto fields = std::make_shared<TScriptValues>();
        fields->Items.reserve(Fields.size());
        for (const TScriptRecordField& field : Fields) {
            fields->Items.push_back(field.Type->DefaultValue());
        }
        return TVariant::FromRecord(std::move(fields));
    }
    default:
        return TVariant();
    }
}

// Worked example with aMost 1000: 10 elements of 5 parts give 50, while 300 elements of 4 parts
// fail the division test (4 > 1000 / 300 = 3) and give 1000, so count * element is only multiplied
// when it cannot overflow. A record starts at 1 and adds each field, clamping at every step.
qint64 TScriptType::ValueParts(qint64 aMost) const {
    if (Kind == TTypeKind::StaticArray) {
        // The count is at least 1, so the division below never divides by zero.
        const qint64 count = std::max<qint64>(1, OrdinalCount(aMost));
        const qint64 element = Element->ValueParts(aMost);
        return element > aMost / count ? aMost : std::min(aMost, count * element);
    }
    if (Kind == TTypeKind::Record) {
        qint64 parts = 1;
        for (const TScriptRecordField& field : Fields) {
            parts = std::min(aMost, parts + field.Type->ValueParts(aMost));
        }
        return parts;
    }
    return 1;
}

namespace {

// Any overflow gives Int64's maximum, which suits the non-negative counts and byte sizes added
// here.
qint64 SaturatedAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<qint64>::max() : sum;
}

qint64 SaturatedMultiply(qint64 a, qint64 b) {
    qint64 product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<qint64>::max() : product;
}

} // namespace

// For a static array of 3 elements whose type holds no blocks, the result is
// kScriptValuesBlockBytes + 3 * sizeof(TVariant). A record adds one slot plus the field type's
// HeapBytes per field. Other kinds keep their current HeapBytes.
void TScriptType::ComputeHeapBytes() {
    constexpr qint64 slot = qint64(sizeof(TVariant));
    if (Kind == TTypeKind::StaticArray) {
        // The exact count is used here; if the product is too large, it saturates instead of
        // wrapping.
        const qint64 count = OrdinalCount(std::numeric_limits<qint64>::max());
        HeapBytes = SaturatedAdd(kScriptValuesBlockBytes,
                                 SaturatedMultiply(count, SaturatedAdd(slot, Element->HeapBytes)));
    } else if (Kind == TTypeKind::Record) {
        HeapBytes = kScriptValuesBlockBytes;
        for (const TScriptRecordField& field : Fields) {
            HeapBytes = SaturatedAdd(HeapBytes, SaturatedAdd(slot, field.Type->HeapBytes));
        }
    } else if (Kind == TTypeKind::DynArray) {
        // Even an empty array has its block.
        HeapBytes = kScriptValuesBlockBytes;
    }
}

// For Low 3 and High 7, span is 4 and the result is 5. For the whole Int64 range, span is 2^64 - 1
// as an unsigned value, so aMost comes back. The comparison also keeps span + 1 from overflowing.
qint64 TScriptType::OrdinalCount(qint64 aMost) const {
    if (High < Low) {
        return 0;
    }
    // The difference of two Int64 values always fits 64 unsigned bits.
    const quint64 span = quint64(High) - quint64(Low);
    return span >= quint64(aMost) ? aMost : qint64(span) + 1;
}

// A Byte (8 bits, unsigned) stores 300 as 300 & 0xFF = 44. A ShortInt stores 200 as the bit
// pattern 0xC8, whose top bit is set, so the bits above are filled with ones and it becomes -56.
qint64 TScriptType::Wrap(qint64 aValue) const {
    // 64-bit types are returned unchanged, which also avoids shifting by 64, something C++ leaves
    // undefined.
    if (Kind != TTypeKind::Integer || Bits >= 64) {
        return aValue;
    }
    const quint64 mask = (quint64(1) << Bits) - 1;
    const quint64 bits = quint64(aValue) & mask;
    if (Signed && (bits >> (Bits - 1)) != 0) {
        return qint64(bits | ~mask);
    }
    return qint64(bits);
}

// A declared name always wins; only anonymous types get a description built from their structure.
QString TScriptType::DisplayName() const {
    if (!Name.isEmpty()) {
        return Name;
    }
    switch (Kind) {
    case TTypeKind::DynArray:
    case TTypeKind::OpenArray:
        return QStringLiteral("array of ") + Element->DisplayName();
    case TTypeKind::ArrayOfConst:
        return QStringLiteral("array of const");
    case TTypeKind::StaticArray:
        return QStringLiteral("array[%1..%2] of %3").arg(Low).arg(High).arg(Element->DisplayName());
    case TTypeKind::Set:
        // "[]" and a set of elements that failed to compile have no element type.
        return Element ? QStringLiteral("set of ") + Element->DisplayName() : QStringLiteral("set");
    case TTypeKind::Record:
        return QStringLiteral("record");
    case TTypeKind::Enum:
        return QStringLiteral("(%1)").arg(EnumNames.join(QStringLiteral(", ")));
    default:
        return QStringLiteral("?");
    }
}

// The table takes ownership. The returned pointer stays valid while the table lives, because
// moving a unique_ptr during vector growth does not move the type itself.
TScriptType* TScriptTypeTable::Add(std::unique_ptr<TScriptType> aType) {
    fTypes.push_back(std::move(aType));
    return fTypes.back().get();
}

// An empty name registers nothing, so an anonymous type can be reached only through the returned
// pointer.
TScriptType* TScriptTypeTable::Make(TTypeKind aKind, const QString& aName) {
    auto type = std::make_unique<TScriptType>();
    type->Kind = aKind;
    type->Name = aName;
    TScriptType* result = Add(std::move(type));
    if (!aName.isEmpty()) {
        Name(aName, result);
    }
    return result;
}

namespace {

// A signed 8-bit type gets -128..127 and an unsigned one 0..255. At 64 bits the range is all of
// Int64, even when aSigned is false.
TScriptType* MakeInteger(TScriptTypeTable& aTable, const QString& aName, int aBits, bool aSigned) {
    TScriptType* type = aTable.Make(TTypeKind::Integer, aName);
    type->Bits = aBits;
    type->Signed = aSigned;
    if (aBits >= 64) {
        type->Low = std::numeric_limits<qint64>::min();
        type->High = std::numeric_limits<qint64>::max();
    } else if (aSigned) {
        type->Low = -(qint64(1) << (aBits - 1));
        type->High = (qint64(1) << (aBits - 1)) - 1;
    } else {
        type->Low = 0;
        type->High = (qint64(1) << aBits) - 1;
    }
    return type;
}

// Types.Table points at this object's own Table, so the two must stay together in one object.
struct TBuiltins {
    TScriptTypeTable Table;
    TScriptBuiltinTypes Types{};

    TBuiltins() {
        Types.Table = &Table;
        // Error, Void and ArrayOfConst get no name, so Find never returns them.
        Types.Error = Table.Make(TTypeKind::Error, QString());
        Types.Void = Table.Make(TTypeKind::Void, QString());
        Types.Integer = MakeInteger(Table, QStringLiteral("Integer"), 32, true);
        Table.Name(QStringLiteral("LongInt"), Types.Integer);
        Types.Int64 = MakeInteger(Table, QStringLiteral("Int64"), 64, true);
        Table.Name(QStringLiteral("NativeInt"), Types.Int64);
        Types.Cardinal = MakeInteger(Table, QStringLiteral("Cardinal"), 32, false);
        Table.Name(QStringLiteral("LongWord"), Types.Cardinal);
        Types.Byte = MakeInteger(Table, QStringLiteral("Byte"), 8, false);
        Types.Word = MakeInteger(Table, QStringLiteral("Word"), 16, false);
        Types.ShortInt = MakeInteger(Table, QStringLiteral("ShortInt"), 8, true);
        Types.SmallInt = MakeInteger(Table, QStringLiteral("SmallInt"), 16, true);
        Types.Double = Table.Make(TTypeKind::Float, QStringLiteral("Double"));
        // These names all map to the one Double type, so values declared with any of them behave
        // identically.
        for (const char* name : {"Extended", "Single", "Real", "Currency", "TDateTime"}) {
            Table.Name(QString::fromLatin1(name), Types.Double);
        }
        Types.String = Table.Make(TTypeKind::String, QStringLiteral("string"));
        for (const char* name : {"AnsiString", "WideString", "UnicodeString", "ShortString", "tbtString"}) {
            Table.Name(QString::fromLatin1(name), Types.String);
        }
        TScriptType* charType = Table.Make(TTypeKind::Char, QStringLiteral("Char"));
        charType->Low = 0;
        // Char covers one UTF-16 code unit.
        charType->High = 0xFFFF;
        Types.Char = charType;
        Table.Name(QStringLiteral("AnsiChar"), Types.Char);
        Table.Name(QStringLiteral("WideChar"), Types.Char);
        TScriptType* boolType = Table.Make(TTypeKind::Boolean, QStringLiteral("Boolean"));
        // Boolean's ordinal range is 0..1, with Low left at 0.
        boolType->High = 1;
        Types.Boolean = boolType;
        Types.Variant = Table.Make(TTypeKind::Variant, QStringLiteral("Variant"));
        Table.Name(QStringLiteral("OleVariant"), Types.Variant);
        Types.Nil = Table.Make(TTypeKind::Nil, QStringLiteral("nil"));
        Types.ArrayOfConst = Table.Make(TTypeKind::ArrayOfConst, QString());
    }
};

} // namespace

// A function-local static is initialized once, even with several threads calling, and lives until
// the program ends.
const TScriptBuiltinTypes& ScriptTypes() {
    static const TBuiltins builtins;
    return builtins.Types;
}
