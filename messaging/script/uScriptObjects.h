// Objects and classes scripts use, and the shapes of the host callbacks behind routines, methods and
// properties. A class is described once (name, parent, constructors, methods, properties, a factory
// for its C++ object) and never changes after its environment is set up.
#pragma once

#include "uScriptAst.h"
#include "uScriptTypes.h"
#include "uScriptVariant.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TScriptRun;
class TScriptClass;

// The arguments of a host call, already converted to the declared parameter types (an Extended
// parameter gets a Double, a Char parameter a one-character string, a Variant parameter whatever was
// passed). var and out arguments are the caller's own storage: writing to them writes back.
class TScriptArgs {
public:
    TScriptArgs(TVariant* const* aItems, size_t aCount)
        : fItems(aItems)
        , fCount(aCount) {}

    size_t Count() const { return fCount; }
    TVariant& operator[](size_t aIndex) const { return *fItems[aIndex]; }

    const QString& String(size_t aIndex) const { return (*this)[aIndex].RawString(); }
    QChar Char(size_t aIndex) const;
    qint64 Integer(size_t aIndex) const { return (*this)[aIndex].RawInt(); }
    double Double(size_t aIndex) const { return (*this)[aIndex].RawDouble(); }
    bool Boolean(size_t aIndex) const { return (*this)[aIndex].RawBool(); }
    // The object argument, or nullptr for nil.
    TScriptObject* Object(size_t aIndex) const { return (*this)[aIndex].RawObject().get(); }
    const TScriptObjectPtr& ObjectPtr(size_t aIndex) const { return (*this)[aIndex].RawObject(); }
    // The items of an open array or "array of const" argument.
    const std::vector<TVariant>& Array(size_t aIndex) const { return (*this)[aIndex].RawArray()->Items; }

private:
    TVariant* const* fItems;
    size_t fCount;
};

using TScriptHostRoutine = std::function<TVariant(TScriptRun& aRun, const TScriptArgs& aArgs)>;
using TScriptMethodBody =
    std::function<TVariant(TScriptRun& aRun, TScriptObject& aSelf, const TScriptArgs& aArgs)>;
using TScriptPropertyGetter =
    std::function<TVariant(TScriptRun& aRun, TScriptObject& aSelf, const TScriptArgs& aIndexes)>;
using TScriptPropertySetter = std::function<void(TScriptRun& aRun, TScriptObject& aSelf,
                                                 const TScriptArgs& aIndexes, const TVariant& aValue)>;
// Makes the C++ object behind "TSomeClass.Create" (before the constructor's body runs).
using TScriptObjectFactory =
    std::function<TScriptObjectPtr(const std::shared_ptr<const TScriptClass>& aClass)>;

struct TScriptParamInfo {
    QString Name;
    TParamMode Mode = TParamMode::Value;
    const TScriptType* Type = nullptr;
    bool HasDefault = false;
    TVariant Default;

    bool ByRef() const { return Mode == TParamMode::Var || Mode == TParamMode::Out; }
};

struct TScriptSignature {
    QString Name;
    std::vector<TScriptParamInfo> Params;
    const TScriptType* Result = nullptr; // nullptr for a procedure

    size_t RequiredCount() const;
    QString ToString() const; // "function Copy(S: string; Index: Integer; Count: Integer): string"
};

struct TScriptMethod {
    TScriptSignature Signature;
    bool IsConstructor = false;
    TScriptMethodBody Body;
};

struct TScriptProperty {
    QString Name;
    std::vector<TScriptParamInfo> Params; // index parameters
    const TScriptType* Type = nullptr;
    bool IsDefault = false;
    TScriptPropertyGetter Getter; // empty: write-only
    TScriptPropertySetter Setter; // empty: read-only
};

class TScriptClass {
public:
    TScriptClass(const QString& aName, std::shared_ptr<const TScriptClass> aParent, const TScriptType* aType);

    const QString& Name() const { return fName; }
    const std::shared_ptr<const TScriptClass>& Parent() const { return fParent; }
    const TScriptType* Type() const { return fType; }
    bool InheritsFrom(const TScriptClass& aOther) const;

    // Looked up here, then in the parents.
    const TScriptMethod* FindMethod(const QString& aName) const;
    const TScriptProperty* FindProperty(const QString& aName) const;
    const TScriptProperty* DefaultProperty() const;
    const TScriptObjectFactory& Factory() const; // the nearest class's that has one
    // This class's own methods and properties, in the order they were added (not its parents').
    const std::vector<TScriptMethod>& Methods() const { return fMethods; }
    const std::vector<TScriptProperty>& Properties() const { return fProperties; }

    // Set-up, before any script compiles against the class.
    void AddMethod(TScriptMethod aMethod) { fMethods.push_back(std::move(aMethod)); }
    void AddProperty(TScriptProperty aProperty) { fProperties.push_back(std::move(aProperty)); }
    void SetFactory(TScriptObjectFactory aFactory) { fFactory = std::move(aFactory); }

private:
    QString fName;
    std::shared_ptr<const TScriptClass> fParent;
    const TScriptType* fType;
    std::vector<TScriptMethod> fMethods;
    std::vector<TScriptProperty> fProperties;
    TScriptObjectFactory fFactory;
};
using TScriptClassPtr = std::shared_ptr<const TScriptClass>;

// An object a script can hold. Free marks it freed (later use is a script error rather than a
// crash) and drops what it holds; memory goes when the last reference does. Objects the host owns
// (such as the posts list it hands to a script) ignore Free.
//
// Objects hold objects (a string list's Objects[]), so a script can build a chain as long as it
// likes; letting go of its head by plain destruction would recurse once per link and run off the
// stack. So a class whose objects hold others gives them up through TakeHeldObjects, and lets go of
// them through DropReferences (from its destructor too), which works through a list instead.
class TScriptObject {
public:
    explicit TScriptObject(TScriptClassPtr aClass);
    virtual ~TScriptObject() = default;
    TScriptObject(const TScriptObject&) = delete;
    TScriptObject& operator=(const TScriptObject&) = delete;

    const TScriptClass& Class() const { return *fClass; }
    const TScriptClassPtr& ClassPtr() const { return fClass; }
    bool IsFreed() const { return fFreed; }
    void Free();
    bool IsHostOwned() const { return fHostOwned; }
    void SetHostOwned(bool aHostOwned) { fHostOwned = aHostOwned; }
    // Lets go of every object this one holds (what TakeHeldObjects gives up), without recursion, so
    // reference cycles made by a script cannot outlive its run.
    void DropReferences();
    // Moves every object this one holds into aInto (the default holds none).
    virtual void TakeHeldObjects(std::vector<TScriptObjectPtr>& aInto) { (void)aInto; }

protected:
    virtual void OnFree() { DropReferences(); }

private:
    TScriptClassPtr fClass;
    bool fFreed = false;
    bool fHostOwned = false;
};

// Lets go of the objects without recursion however long the chain they start: one whose last
// reference goes here first gives up what it holds to the same work list, so it is destroyed
// holding nothing.
void ScriptReleaseObjects(std::vector<TScriptObjectPtr> aObjects);

// Exception and its descendants: the message a script raises and reads back.
class TScriptExceptionObject : public TScriptObject {
public:
    TScriptExceptionObject(TScriptClassPtr aClass, const QString& aMessage = QString())
        : TScriptObject(std::move(aClass))
        , Message(aMessage) {}
    QString Message;
};
