// What a host offers the scripts it compiles: types, routines, variables, constants and classes,
// each registered from its Pascal declaration text ("function Split(const aDelimiter: Char; const
// aStr: string): TStrings;") with a C++ callback as its body. An environment sits on a parent (the
// standard library by default) and its own names hide the parent's. Set it up completely, then
// compile against it; from then on it is only read, so one environment may serve several threads.
#pragma once

#include "uScriptObjects.h"
#include "uScriptTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct TScriptHostRoutineInfo {
    TScriptSignature Signature;
    TScriptHostRoutine Body;
};

struct TScriptHostVariable {
    QString Name;
    const TScriptType* Type = nullptr;
};

struct TScriptConstantInfo {
    QString Name;
    const TScriptType* Type = nullptr;
    TVariant Value;
};

class TScriptEnvironment {
public:
    // On top of the standard library.
    TScriptEnvironment();
    // On top of aParent; a null parent gives an environment of the built-in types only.
    explicit TScriptEnvironment(std::shared_ptr<const TScriptEnvironment> aParent);
    TScriptEnvironment(const TScriptEnvironment&) = delete;
    TScriptEnvironment& operator=(const TScriptEnvironment&) = delete;

    // Set-up. A declaration that does not parse or names an unknown type raises Exception: it is a
    // mistake of the host, not of a script.

    // "TRoundToEXRangeExtended = ShortInt; TDuplicates = (dupIgnore, dupAccept, dupError);"
    // (an enumeration's names become constants).
    void AddTypes(const QString& aDeclarations);
    // "function Name(params): Type;" or "procedure Name(params);".
    void AddRoutine(const QString& aDeclaration, TScriptHostRoutine aBody);
    // A global variable the host sets before a run and may read after it.
    void AddVariable(const QString& aName, const QString& aTypeName);
    // A constant; its type is taken from the value unless named.
    void AddConstant(const QString& aName, const TVariant& aValue, const QString& aTypeName = QString());
    // A class, by default below TObject; aFactory makes its C++ object (a descendant without one
    // uses its parent's).
    std::shared_ptr<TScriptClass> AddClass(const QString& aName,
                                           const QString& aParentName = QStringLiteral("TObject"),
                                           TScriptObjectFactory aFactory = {});
    // "constructor Create(params);", "function Add(const S: string): Integer;" ...
    void AddMethod(TScriptClass& aClass, const QString& aDeclaration, TScriptMethodBody aBody);
    // "property Values[const Name: string]: string;" (with "default;" for the default property).
    // A property without a setter is read-only.
    void AddProperty(TScriptClass& aClass, const QString& aDeclaration, TScriptPropertyGetter aGetter,
                     TScriptPropertySetter aSetter = {});

    // Look-ups, here and then in the parents.
    const TScriptType* FindType(const QString& aName) const;
    const TScriptHostRoutineInfo* FindRoutine(const QString& aName) const;
    const TScriptConstantInfo* FindConstant(const QString& aName) const;
    TScriptClassPtr FindClass(const QString& aName) const;
    // Every host variable, the parents' first, in the order they were added.
    std::vector<TScriptHostVariable> Variables() const;
    // Every routine and class registered here and in the parents, the parents' first, each name once:
    // a name registered again hides the parent's, as it does for a script, so what is listed is what
    // a script calls. Classes are listed from the first ancestor down (their own methods and
    // properties: TScriptClass::Methods and Properties).
    std::vector<const TScriptHostRoutineInfo*> Routines() const;
    std::vector<TScriptClassPtr> Classes() const;

private:
    std::shared_ptr<const TScriptEnvironment> fParent;
    TScriptTypeTable fTypes;
    QHash<QString, std::shared_ptr<TScriptHostRoutineInfo>> fRoutines;
    QHash<QString, TScriptConstantInfo> fConstants;
    QHash<QString, TScriptClassPtr> fClasses;
    // The keys of fRoutines and fClasses in the order they were first added, for the listings.
    QStringList fRoutineOrder;
    QStringList fClassOrder;
    std::vector<TScriptHostVariable> fVariables;

    const TScriptType* TypeOf(const TAstTypePtr& aType, const QString& aContext);
    TScriptSignature SignatureOf(const TAstRoutineHeader& aHeader, const QString& aDeclaration);
    std::vector<TScriptParamInfo> ParamsOf(const std::vector<TAstParam>& aParams,
                                           const QString& aDeclaration);
};
using TScriptEnvironmentPtr = std::shared_ptr<const TScriptEnvironment>;

// Resolving a type written in a script or a declaration: the compiler and the environment each
// supply how names, constants and errors are handled.
class TScriptTypeResolver {
public:
    virtual ~TScriptTypeResolver() = default;
    virtual const TScriptType* LookupType(const QString& aName) = 0;
    // The value and type of a constant expression; nullopt after reporting an error.
    virtual std::optional<std::pair<TVariant, const TScriptType*>> ConstantOf(const TAstExpr& aExpr) = 0;
    virtual void Error(const TScriptPos& aPos, const QString& aText) = 0;
    // Called for each name of a new enumeration, to declare it as a constant.
    virtual void DeclareEnumValue(const QString& aName, const TScriptPos& aPos, const TScriptType* aType,
                                  qint64 aOrdinal) = 0;
    virtual TScriptTypeTable& Table() = 0;

    // The type, or the Error type after reporting what is wrong with it.
    const TScriptType* Resolve(const TAstType& aType, const QString& aName = QString());
};
