// The static types the compiler checks scripts with: Delphi's integer, float, string, Char,
// Boolean and Variant types, enumerations, subranges, sets, static and dynamic arrays, records and
// classes. Types never change once declared; every table that owns some is kept alive by whatever
// compiled against it, so const pointers to them are safe to hold.
#pragma once

#include "uScriptVariant.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TScriptClass;

enum class TTypeKind {
    Error, // the type of an expression that already failed to compile: quiet, to avoid follow-on messages
    Void,  // what a procedure call gives
    Integer,
    Float,
    String,
    Char,
    Boolean,
    Variant,
    Enum,
    Set,
    StaticArray,
    DynArray,
    OpenArray,    // "array of T" as a parameter
    ArrayOfConst, // "array of const" as a parameter
    Record,
    Class,
    Nil,
};

struct TScriptRecordField {
    QString Name;
    const class TScriptType* Type = nullptr;
};

class TScriptType {
public:
    TTypeKind Kind = TTypeKind::Error;
    QString Name;
    // Ordinal range (Integer, Char, Enum, Boolean, subranges) and, for integers, how a stored value
    // wraps (Byte keeps 8 bits, Integer 32 ...).
    qint64 Low = 0;
    qint64 High = 0;
    int Bits = 64;
    bool Signed = true;
    QStringList EnumNames;
    const TScriptType* Element = nullptr;   // set base; array element
    const TScriptType* IndexType = nullptr; // static array index
    std::vector<TScriptRecordField> Fields;
    const TScriptClass* Class = nullptr;
    // The bytes of the blocks a fresh value holds (DefaultValue: a static array's or record's parts,
    // nested); 0 for values that hold none. Set by ComputeHeapBytes once the type is complete.
    qint64 HeapBytes = 0;

    bool IsOrdinal() const;
    bool IsNumeric() const { return Kind == TTypeKind::Integer || Kind == TTypeKind::Float; }
    bool IsStringLike() const { return Kind == TTypeKind::String || Kind == TTypeKind::Char; }
    bool IsArray() const {
        return Kind == TTypeKind::StaticArray || Kind == TTypeKind::DynArray ||
               Kind == TTypeKind::OpenArray || Kind == TTypeKind::ArrayOfConst;
    }
    // Records and static arrays are values: assigning or passing one copies it.
    bool IsValueAggregate() const { return Kind == TTypeKind::Record || Kind == TTypeKind::StaticArray; }
    // A Variant can hold it (simple values; enumerations as their ordinal).
    bool FitsVariant() const;
    int FieldIndex(const QString& aName) const; // -1 when the record has no such field

    // A fresh value of the type: 0, '', False, nil, Unassigned, an empty set, a record or static
    // array whose parts hold their own defaults, an empty dynamic array.
    TVariant DefaultValue() const;
    // How many values DefaultValue makes (a static array's elements, a record's fields, nested),
    // counted up to aMost and no further.
    qint64 ValueParts(qint64 aMost) const;
    // How many values the ordinal range Low..High holds, counted up to aMost and no further (0 for
    // an empty range). Exact for every range, the whole of Int64 included, where High - Low is not.
    qint64 OrdinalCount(qint64 aMost) const;
    // Sets HeapBytes from the parts of a complete static array or record type, or the block of a
    // dynamic array.
    void ComputeHeapBytes();
    // The integer stored into a variable of this integer type (Delphi wraps without a range check).
    qint64 Wrap(qint64 aValue) const;
    QString DisplayName() const;
};

// Owns types; names map case-insensitively.
class TScriptTypeTable {
public:
    TScriptType* Add(std::unique_ptr<TScriptType> aType);
    TScriptType* Make(TTypeKind aKind, const QString& aName);
    void Name(const QString& aName, const TScriptType* aType) { fByName.insert(aName.toLower(), aType); }
    const TScriptType* Find(const QString& aName) const { return fByName.value(aName.toLower()); }

private:
    std::vector<std::unique_ptr<TScriptType>> fTypes;
    QHash<QString, const TScriptType*> fByName;
};

// The built-in types every script knows, made once and shared read-only by every thread.
struct TScriptBuiltinTypes {
    const TScriptType* Error;
    const TScriptType* Void;
    const TScriptType* Integer;
    const TScriptType* Int64;
    const TScriptType* Cardinal;
    const TScriptType* Byte;
    const TScriptType* Word;
    const TScriptType* ShortInt;
    const TScriptType* SmallInt;
    const TScriptType* Double;
    const TScriptType* String;
    const TScriptType* Char;
    const TScriptType* Boolean;
    const TScriptType* Variant;
    const TScriptType* Nil;
    const TScriptType* ArrayOfConst;
    const TScriptTypeTable* Table; // the names ("LongInt", "Extended", "AnsiString" ...)
};
const TScriptBuiltinTypes& ScriptTypes();
