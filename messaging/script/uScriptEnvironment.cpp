/*
 * Lets host code describe its scripting surface as Pascal declaration text: types, routines,
 * variables, constants, and classes with their methods and properties. Each text is parsed, and a
 * TEnvironmentResolver turns its types into entries of this environment's own type table, while
 * enumeration names become constants. Routines, constants and classes are kept in hashes under
 * lowercase names. Lookups try this environment first and then its parent chain; FindType falls
 * back to the built-in types at the end. TScriptTypeResolver::Resolve, the shared path from a
 * parsed type to a TScriptType, also lives here. A bad declaration throws an Exception that quotes
 * the declaration text.
 */
#include "uScriptEnvironment.h"

#include "uScriptCode.h"
#include "uScriptLibrary.h"
#include "uScriptLimits.h"
#include "uScriptParser.h"

namespace {

// Host declarations resolve names in the environment and allow only literal constants.
class TEnvironmentResolver : public TScriptTypeResolver {
public:
    // The resolver holds references to this environment's type table and constant hash, so the
    // types it makes and the enum values it declares land there directly. Each resolver serves one
    // declaration only.
    TEnvironmentResolver(TScriptEnvironment& aEnvironment, TScriptTypeTable& aTable,
                         const QString& aDeclaration, QHash<QString, TScriptConstantInfo>& aConstants)
        : fEnvironment(aEnvironment)
        , fTable(aTable)
        , fDeclaration(aDeclaration)
        , fConstants(aConstants) {}

    // Names resolve through FindType: this environment, then its parents, then the built-in types.
    const TScriptType* LookupType(const QString& aName) override { return fEnvironment.FindType(aName); }

    // Accepts four forms only: an integer literal, a one-character string literal (typed Char), a
    // negated integer literal, or the name of a known constant. Anything else, longer strings
    // included, goes to Error, which throws. So this either returns a value or throws.
    std::optional<std::pair<TVariant, const TScriptType*>> ConstantOf(const TAstExpr& aExpr) override {
        switch (aExpr.Kind) {
        case TAstExprKind::IntLit:
            return std::make_pair(TVariant(aExpr.IntValue), ScriptTypes().Integer);
        case TAstExprKind::StrLit:
            if (aExpr.StrValue.size() == 1) {
                return std::make_pair(TVariant(aExpr.StrValue), ScriptTypes().Char);
            }
            break;
        case TAstExprKind::Unary:
            if (aExpr.Op == TTok::Minus && aExpr.Left->Kind == TAstExprKind::IntLit) {
                // Negated as scripts negate: -Low(Int64) wraps to itself.
                return std::make_pair(TVariant(qint64(0 - quint64(aExpr.Left->IntValue))),
                                      ScriptTypes().Integer);
            }
            break;
        case TAstExprKind::Name:
            if (const TScriptConstantInfo* constant = fEnvironment.FindConstant(aExpr.Name)) {
                return std::make_pair(constant->Value, constant->Type);
            }
            break;
        default:
            break;
        }
        Error(aExpr.Pos, QStringLiteral("Constant expression expected"));
        return std::nullopt;
    }

    // Throws at the first problem instead of collecting problems. Only the column is given,
    // because the whole declaration is one text.
    void Error(const TScriptPos& aPos, const QString& aText) override {
        throw Exception(QStringLiteral("The script declaration \"%1\" is wrong at column %2: %3")
                            .arg(fDeclaration)
                            .arg(aPos.Column)
                            .arg(aText));
    }

    void DeclareEnumValue(const QString& aName, const TScriptPos&, const TScriptType* aType,
                          qint64 aOrdinal) override {
        // Each enumeration name becomes a constant under its lowercase name. QHash::insert
        // replaces any earlier constant of that name.
        fConstants.insert(aName.toLower(), TScriptConstantInfo{aName, aType, TVariant(aOrdinal)});
    }

    TScriptTypeTable& Table() override { return fTable; }

private:
    TScriptEnvironment& fEnvironment;
    TScriptTypeTable& fTable;
    QString fDeclaration;
    QHash<QString, TScriptConstantInfo>& fConstants;
};

// Turns a compile error from the parser into a plain Exception that quotes the declaration. Other
// exceptions pass through unchanged.
template <typename F> auto ParseDeclaration(const QString& aDeclaration, F&& aParse) {
    try {
        return aParse(aDeclaration);
    } catch (const EScriptCompileError& e) {
        throw Exception(QStringLiteral("The script declaration \"%1\" does not parse: %2")
                            .arg(aDeclaration, e.Message()));
    }
}

} // namespace

// Every problem goes to Error, and the built-in Error type is returned right after. So a resolver
// whose Error returns instead of throwing can carry on with the Error type.
const TScriptType* TScriptTypeResolver::Resolve(const TAstType& aType, const QString& aName) {
    const TScriptBuiltinTypes& builtin = ScriptTypes();
    switch (aType.Kind) {
    case TAstTypeKind::Named: {
        const TScriptType* type = LookupType(aType.Name);
        if (!type) {
            Error(aType.Pos, QStringLiteral("Undeclared identifier: '%1'").arg(aType.Name));
            return builtin.Error;
        }
        return type;
    }
    case TAstTypeKind::Enum: {
        // Ordinals run from 0 in declaration order: (Red, Green, Blue) gives Low 0 and High 2,
        // with Blue as 2. The type exists before its names are declared, so each constant refers
        // to it.
        TScriptType* type = Table().Make(TTypeKind::Enum, QString());
        type->Name = aName;
        type->Low = 0;
        type->High = qint64(aType.EnumNames.size()) - 1;
        qint64 ordinal = 0;
        for (const auto& [name, pos] : aType.EnumNames) {
            type->EnumNames.append(name);
            DeclareEnumValue(name, pos, type, ordinal++);
        }
        return type;
    }
    case TAstTypeKind::Subrange: {
        // Both bounds are evaluated before either is checked, so each can report its own error.
        const auto low = ConstantOf(*aType.Low);
        const auto high = ConstantOf(*aType.High);
        if (!low || !high) {
            return builtin.Error;
        }
        const TScriptType* base = low->second;
        // Both bounds must be of the same ordinal kind: 1..10 gives a copy of Integer, 'a'..'z' a
        // copy of Char, and 1..'z' is rejected.
        if (!base->IsOrdinal() || base->Kind != high->second->Kind) {
            Error(aType.Pos, QStringLiteral("Ordinal type required"));
            return builtin.Error;
        }
        TScriptType* type = Table().Make(base->Kind, QString());
        *type = *base;
        type->Name = aName.isEmpty() ? base->Name : aName;
        type->Low = OrdinalOf(low->first);
        type->High = OrdinalOf(high->first);
        if (type->Low > type->High) {
            Error(aType.Pos, QStringLiteral("Low bound exceeds high bound"));
            return builtin.Error;
        }
        return type;
    }
    case TAstTypeKind::Set: {
        const TScriptType* element = Resolve(*aType.Element);
        if (element->Kind == TTypeKind::Error) {
            return element;
        }
        // Elements must lie within 0..255, with one exception: an element of Char kind passes with
        // any high bound. A negative low bound is always rejected.
        if (!element->IsOrdinal() || element->Low < 0 ||
            (element->High > 255 && element->Kind != TTypeKind::Char)) {
            Error(aType.Pos, QStringLiteral("Sets may have at most 256 elements"));
            return builtin.Error;
        }
        TScriptType* type = Table().Make(TTypeKind::Set, QString());
        type->Name = aName;
        type->Element = element;
        return type;
    }
    case TAstTypeKind::StaticArray: {
        const TScriptType* element = Resolve(*aType.Element);
        // array[a..b, c..d] of T is array[a..b] of array[c..d] of T
        for (auto it = aType.Dimensions.rbegin(); it != aType.Dimensions.rend(); ++it) {
            // Each index type is resolved and checked before its level is built. An Error element
            // or index type ends the whole array with the Error type.
            const TScriptType* index = Resolve(**it);
            if (index->Kind == TTypeKind::Error || element->Kind == TTypeKind::Error) {
                return builtin.Error;
            }
            if (!index->IsOrdinal() ||
                index->OrdinalCount(kScriptMaxStaticArrayItems + 1) > kScriptMaxStaticArrayItems) {
                Error((*it)->Pos,
                      QStringLiteral("Array bounds must be an ordinal range of at most a million items"));
                return builtin.Error;
            }
            TScriptType* type = Table().Make(TTypeKind::StaticArray, QString());
            type->Element = element;
            type->IndexType = index;
            type->Low = index->Low;
            type->High = index->High;
            // The size check and heap size are worked out level by level; each level's element is
            // complete by the time it is wrapped.
            if (type->ValueParts(kScriptMaxValueParts + 1) > kScriptMaxValueParts) {
                Error((*it)->Pos, QStringLiteral("Data type too large"));
                return builtin.Error;
            }
            type->ComputeHeapBytes();
            element = type;
        }
        // The declared name goes to the last type built, the outermost level; the inner levels
        // made by the loop stay unnamed.
        const_cast<TScriptType*>(element)->Name = aName;
        return element;
    }
    case TAstTypeKind::DynArray: {
        const TScriptType* element = Resolve(*aType.Element);
        if (element->Kind == TTypeKind::Error) {
            return element;
        }
        TScriptType* type = Table().Make(TTypeKind::DynArray, QString());
        type->Name = aName;
        type->Element = element;
        type->ComputeHeapBytes();
        return type;
    }
    case TAstTypeKind::ArrayOfConst:
        // "array of const" maps to one shared built-in type and makes no new table entry.
        return builtin.ArrayOfConst;
    case TAstTypeKind::Record: {
        TScriptType* type = Table().Make(TTypeKind::Record, QString());
        type->Name = aName;
        for (const TAstField& field : aType.Fields) {
            // A repeated field name is reported, and under a resolver whose Error returns, the
            // later field is dropped and the first one is kept.
            if (type->FieldIndex(field.Name) >= 0) {
                Error(field.Pos, QStringLiteral("Duplicate identifier '%1'").arg(field.Name));
                continue;
            }
            type->Fields.push_back(TScriptRecordField{field.Name, Resolve(*field.Type)});
        }
        // The size check runs once all fields are in, then the heap size is computed.
        if (type->ValueParts(kScriptMaxValueParts + 1) > kScriptMaxValueParts) {
            Error(aType.Pos, QStringLiteral("Data type too large"));
            return builtin.Error;
        }
        type->ComputeHeapBytes();
        return type;
    }
    }
    return builtin.Error;
}

TScriptEnvironment::TScriptEnvironment()
    : TScriptEnvironment(ScriptStandardLibrary()) {}

TScriptEnvironment::TScriptEnvironment(std::shared_ptr<const TScriptEnvironment> aParent)
    : fParent(std::move(aParent)) {}

// A type of this environment hides a type of the same name further up the chain or among the
// built-in types.
const TScriptType* TScriptEnvironment::FindType(const QString& aName) const {
    if (const TScriptType* type = fTypes.Find(aName)) {
        return type;
    }
    if (fParent) {
        return fParent->FindType(aName);
    }
    return ScriptTypes().Table->Find(aName);
}

const TScriptHostRoutineInfo* TScriptEnvironment::FindRoutine(const QString& aName) const {
    // Routines, constants and classes match case-insensitively, because both storing and lookup
    // use lowercase keys.
    if (const auto it = fRoutines.constFind(aName.toLower()); it != fRoutines.constEnd()) {
        return it->get();
    }
    return fParent ? fParent->FindRoutine(aName) : nullptr;
}

const TScriptConstantInfo* TScriptEnvironment::FindConstant(const QString& aName) const {
    if (const auto it = fConstants.constFind(aName.toLower()); it != fConstants.constEnd()) {
        return &*it;
    }
    return fParent ? fParent->FindConstant(aName) : nullptr;
}

TScriptClassPtr TScriptEnvironment::FindClass(const QString& aName) const {
    if (const auto it = fClasses.constFind(aName.toLower()); it != fClasses.constEnd()) {
        return *it;
    }
    return fParent ? fParent->FindClass(aName) : nullptr;
}

// Lists the parent's variables first, then this environment's own in the order they were added.
// Names are not merged, so a repeated name appears twice.
std::vector<TScriptHostVariable> TScriptEnvironment::Variables() const {
    std::vector<TScriptHostVariable> result =
        fParent ? fParent->Variables() : std::vector<TScriptHostVariable>();
    result.insert(result.end(), fVariables.begin(), fVariables.end());
    return result;
}

// A routine declared again here hides the parent's routine of the same name. The rest of the
// parent's list comes first, then this environment's own routines in order of first registration.
std::vector<const TScriptHostRoutineInfo*> TScriptEnvironment::Routines() const {
    std::vector<const TScriptHostRoutineInfo*> result;
    if (fParent) {
        for (const TScriptHostRoutineInfo* routine : fParent->Routines()) {
            if (!fRoutines.contains(routine->Signature.Name.toLower())) {
                result.push_back(routine);
            }
        }
    }
    for (const QString& key : fRoutineOrder) {
        result.push_back(fRoutines.value(key).get());
    }
    return result;
}

// Uses the same order and hiding as Routines, keyed by class name.
std::vector<TScriptClassPtr> TScriptEnvironment::Classes() const {
    std::vector<TScriptClassPtr> result;
    if (fParent) {
        for (const TScriptClassPtr& cls : fParent->Classes()) {
            if (!fClasses.contains(cls->Name().toLower())) {
                result.push_back(cls);
            }
        }
    }
    for (const QString& key : fClassOrder) {
        result.push_back(fClasses.value(key));
    }
    return result;
}

const TScriptType* TScriptEnvironment::TypeOf(const TAstTypePtr& aType, const QString& aDeclaration) {
    // Uses a fresh resolver per call: new types go into this environment's table and enumeration
    // names into its constants.
    TEnvironmentResolver resolver(*this, fTypes, aDeclaration, fConstants);
    return resolver.Resolve(*aType);
}

std::vector<TScriptParamInfo> TScriptEnvironment::ParamsOf(const std::vector<TAstParam>& aParams,
                                                           const QString& aDeclaration) {
    std::vector<TScriptParamInfo> params;
    for (const TAstParam& param : aParams) {
        TScriptParamInfo info;
        info.Name = param.Name;
        info.Mode = param.Mode;
        // An "array of T" parameter becomes an open array of T rather than a dynamic array type.
        if (param.Type->Kind == TAstTypeKind::DynArray) {
            // "array of T" as a parameter is an open array: any array of T, or "[a, b]".
            TScriptType* open = fTypes.Make(TTypeKind::OpenArray, QString());
            open->Element = TypeOf(param.Type->Element, aDeclaration);
            info.Type = open;
        } else {
            info.Type = TypeOf(param.Type, aDeclaration);
        }
        if (param.Default) {
            TEnvironmentResolver resolver(*this, fTypes, aDeclaration, fConstants);
            // This resolver's Error throws, so ConstantOf always yields a value when it returns,
            // and value-> needs no check.
            const auto value = resolver.ConstantOf(*param.Default);
            info.HasDefault = true;
            info.Default = value->first;
            // An integer default for a Float parameter is stored as a double: "X: Double = 1"
            // stores 1.0.
            if (info.Type->Kind == TTypeKind::Float && info.Default.Kind() == TVarKind::Integer) {
                info.Default = TVariant(double(info.Default.RawInt()));
            }
        }
        params.push_back(std::move(info));
    }
    return params;
}

TScriptSignature TScriptEnvironment::SignatureOf(const TAstRoutineHeader& aHeader,
                                                 const QString& aDeclaration) {
    TScriptSignature signature;
    signature.Name = aHeader.Name;
    signature.Params = ParamsOf(aHeader.Params, aDeclaration);
    // A procedure leaves Result as the signature's default.
    if (aHeader.IsFunction) {
        signature.Result = TypeOf(aHeader.Result, aDeclaration);
    }
    return signature;
}

void TScriptEnvironment::AddTypes(const QString& aDeclarations) {
    // Each declaration is resolved and named before the next one starts, so a later type can use
    // an earlier one from the same text.
    const std::vector<TAstDecl> decls = ParseDeclaration(aDeclarations, ScriptParseTypeDeclarations);
    for (const TAstDecl& decl : decls) {
        TEnvironmentResolver resolver(*this, fTypes, aDeclarations, fConstants);
        const TScriptType* type = resolver.Resolve(*decl.Type, decl.Name);
        fTypes.Name(decl.Name, type);
    }
}

void TScriptEnvironment::AddRoutine(const QString& aDeclaration, TScriptHostRoutine aBody) {
    const TAstRoutineHeader header = ParseDeclaration(aDeclaration, ScriptParseRoutineHeader);
    // Constructors are accepted only through AddMethod, where the class supplies the result type.
    if (header.IsConstructor) {
        throw Exception(
            QStringLiteral("The script declaration \"%1\" declares a constructor outside a class.")
                .arg(aDeclaration));
    }
    auto info = std::make_shared<TScriptHostRoutineInfo>();
    info->Signature = SignatureOf(header, aDeclaration);
    info->Body = std::move(aBody);
    const QString key = header.Name.toLower();
    // Adding a routine again replaces its signature and body but keeps its first place in the
    // listing order.
    if (!fRoutines.contains(key)) {
        fRoutineOrder.append(key);
    }
    fRoutines.insert(key, std::move(info));
}

void TScriptEnvironment::AddVariable(const QString& aName, const QString& aTypeName) {
    // The type must already be known here or in a parent, so types have to be added before the
    // variables that use them.
    const TScriptType* type = FindType(aTypeName);
    if (!type) {
        throw Exception(
            QStringLiteral("The script variable %1 has the unknown type %2.").arg(aName, aTypeName));
    }
    fVariables.push_back(TScriptHostVariable{aName, type});
}

void TScriptEnvironment::AddConstant(const QString& aName, const TVariant& aValue, const QString& aTypeName) {
    const TScriptBuiltinTypes& builtin = ScriptTypes();
    const TScriptType* type = nullptr;
    // An explicit type name is looked up, and the value is not checked against it. Otherwise the
    // type comes from the value: an integer within Integer's Low..High is Integer, any other
    // integer is Int64, a one-character string is Char, and kinds not listed become Variant.
    if (!aTypeName.isEmpty()) {
        type = FindType(aTypeName);
    } else {
        switch (aValue.Kind()) {
        case TVarKind::Boolean:
            type = builtin.Boolean;
            break;
        case TVarKind::Integer:
            type = builtin.Integer->Low <= aValue.RawInt() && aValue.RawInt() <= builtin.Integer->High
                       ? builtin.Integer
                       : builtin.Int64;
            break;
        case TVarKind::Double:
            type = builtin.Double;
            break;
        case TVarKind::String:
            type = aValue.RawString().size() == 1 ? builtin.Char : builtin.String;
            break;
        default:
            type = builtin.Variant;
            break;
        }
    }
    if (!type) {
        throw Exception(
            QStringLiteral("The script constant %1 has the unknown type %2.").arg(aName, aTypeName));
    }
    fConstants.insert(aName.toLower(), TScriptConstantInfo{aName, type, aValue});
}

std::shared_ptr<TScriptClass> TScriptEnvironment::AddClass(const QString& aName, const QString& aParentName,
                                                           TScriptObjectFactory aFactory) {
    TScriptClassPtr parent;
    // The parent class must already be registered, here or in a parent environment.
    if (!aParentName.isEmpty()) {
        parent = FindClass(aParentName);
        if (!parent) {
            throw Exception(
                QStringLiteral("The script class %1 has the unknown parent %2.").arg(aName, aParentName));
        }
    }
    // The class type lives in this environment's table under the class name. type->Class is a
    // plain back link to the class, which fClasses keeps alive.
    TScriptType* type = fTypes.Make(TTypeKind::Class, aName);
    auto cls = std::make_shared<TScriptClass>(aName, parent, type);
    cls->SetFactory(std::move(aFactory));
    type->Class = cls.get();
    const QString key = aName.toLower();
    // Registering a class name again replaces the class but keeps its first place in the listing
    // order.
    if (!fClasses.contains(key)) {
        fClassOrder.append(key);
    }
    fClasses.insert(key, cls);
    return cls;
}

void TScriptEnvironment::AddMethod(TScriptClass& aClass, const QString& aDeclaration,
                                   TScriptMethodBody aBody) {
    const TAstRoutineHeader header = ParseDeclaration(aDeclaration, ScriptParseRoutineHeader);
    TScriptMethod method;
    method.Signature = SignatureOf(header, aDeclaration);
    method.IsConstructor = header.IsConstructor;
    // A constructor's result is the class type, whatever its declaration text says.
    if (method.IsConstructor) {
        method.Signature.Result = aClass.Type();
    }
    method.Body = std::move(aBody);
    aClass.AddMethod(std::move(method));
}

void TScriptEnvironment::AddProperty(TScriptClass& aClass, const QString& aDeclaration,
                                     TScriptPropertyGetter aGetter, TScriptPropertySetter aSetter) {
    // Property parameters are read like routine parameters, for indexed properties. The getter and
    // setter are stored as given, with no check here on whether either is set.
    const TAstPropertyHeader header = ParseDeclaration(aDeclaration, ScriptParsePropertyHeader);
    TScriptProperty property;
    property.Name = header.Name;
    property.Params = ParamsOf(header.Params, aDeclaration);
    property.Type = TypeOf(header.Type, aDeclaration);
    property.IsDefault = header.IsDefault;
    property.Getter = std::move(aGetter);
    property.Setter = std::move(aSetter);
    aClass.AddProperty(std::move(property));
}
