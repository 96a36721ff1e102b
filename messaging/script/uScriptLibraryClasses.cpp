// The classes of the script library: TObject, TStrings and TStringList over the shared string list,
// and Exception with the descendants the interpreter raises.
#include "uScriptErrors.h"
#include "uScriptFormat.h"
#include "uScriptLibrary.h"
#include "uScriptRuntime.h"
#include "uScriptStringList.h"
#include "uScriptText.h"

namespace {

using A = const TScriptArgs&;
using R = TScriptRun&;
using O = TScriptObject&;

// Casts a script object to the native string list so every TStrings and TStringList member can
// reach its data. If the object is of another kind, such as an Exception, it raises EInvalidCast
// naming the object's script class.
TScriptStringList& List(TScriptObject& aObject) {
    auto* list = dynamic_cast<TScriptStringList*>(&aObject);
    if (!list) {
        ScriptRaise(QStringLiteral("EInvalidCast"),
                    QStringLiteral("%1 is not a string list").arg(aObject.Class().Name()));
    }
    return *list;
}

// Resolves a TStrings parameter such as the source of Assign or AddStrings. A nil argument raises
// EAccessViolation before any cast is tried, so AddStrings(nil) reports a nil access rather than
// an invalid cast.
TScriptStringList& ListArg(A aArgs, size_t aIndex) {
    TScriptObject* object = aArgs.Object(aIndex);
    if (!object) {
        ScriptRaise(QStringLiteral("EAccessViolation"), QStringLiteral("Access to a nil object"));
    }
    return List(*object);
}

// Narrows a 64-bit script integer to an int index by clamping it to the range -1 to the int
// maximum. A plain cast would wrap 4294967296 to 0, a valid index; the clamp turns it into
// 2147483647 instead. Likewise -5 becomes -1.
int Index(A aArgs, size_t aIndex) {
    return int(std::clamp<qint64>(aArgs.Integer(aIndex), -1, std::numeric_limits<int>::max()));
}

// Registers the members every class inherits from TObject. Create is given an empty body, so a
// plain TObject.Create only builds the object through the class's factory.
void AddObjectClass(TScriptEnvironment& aEnv, TScriptClass& aClass) {
    aEnv.AddMethod(aClass, QStringLiteral("constructor Create;"), {});
    // Work is charged in proportion to the line count before the object goes. For example, a
    // script-created list of 100 lines costs 100 times kScriptItemWork. No charge is made for
    // host-owned lists or for objects that are not lists.
    aEnv.AddMethod(aClass, QStringLiteral("procedure Free;"), [](R aRun, O aSelf, A) {
        // Freeing a list lets go of all its lines.
        if (const auto* list = dynamic_cast<const TScriptStringList*>(&aSelf); list && !aSelf.IsHostOwned()) {
            aRun.Work(kScriptItemWork * list->Count());
        }
        aSelf.Free();
        return TVariant();
    });
    aEnv.AddMethod(aClass, QStringLiteral("function ClassName: string;"),
                   [](R, O aSelf, A) { return TVariant(aSelf.Class().Name()); });
}

// Binds the TStrings properties and methods to the string list. Each member reaches the list
// through List. Members that take the run pass it on to the list call, while Count, Strings,
// Objects, Exchange, the character properties and StrictDelimiter do not.
void AddStringsClass(TScriptEnvironment& aEnv, TScriptClass& aClass) {
    aEnv.AddProperty(aClass, QStringLiteral("property Count: Integer;"),
                     [](R, O aSelf, A) { return TVariant(qint64(List(aSelf).Count())); });
    // Declared as the default property, so a script indexing a list directly reads and writes
    // single lines here. Both the getter and the setter clamp the index first.
    aEnv.AddProperty(
        aClass, QStringLiteral("property Strings[Index: Integer]: string; default;"),
        [](R, O aSelf, A a) { return TVariant(List(aSelf).Strings(Index(a, 0))); },
        [](R, O aSelf, A a, const TVariant& aValue) {
            List(aSelf).SetStrings(Index(a, 0), aValue.RawString());
        });
    aEnv.AddProperty(
        aClass, QStringLiteral("property Objects[Index: Integer]: TObject;"),
        [](R, O aSelf, A a) { return TVariant::FromObject(List(aSelf).Objects(Index(a, 0))); },
        [](R, O aSelf, A a, const TVariant& aValue) {
            List(aSelf).SetObjects(Index(a, 0), aValue.RawObject());
        });
    aEnv.AddProperty(
        aClass, QStringLiteral("property Values[const Name: string]: string;"),
        [](R aRun, O aSelf, A a) { return TVariant(List(aSelf).Values(a.String(0), &aRun)); },
        [](R aRun, O aSelf, A a, const TVariant& aValue) {
            List(aSelf).SetValues(a.String(0), aValue.RawString(), &aRun);
        });
    // Names gets only a getter, so it is read-only to scripts.
    aEnv.AddProperty(aClass, QStringLiteral("property Names[Index: Integer]: string;"),
                     [](R aRun, O aSelf, A a) { return TVariant(List(aSelf).Names(Index(a, 0), &aRun)); });
    aEnv.AddProperty(
        aClass, QStringLiteral("property ValueFromIndex[Index: Integer]: string;"),
        [](R aRun, O aSelf, A a) { return TVariant(List(aSelf).ValueFromIndex(Index(a, 0), &aRun)); },
        [](R aRun, O aSelf, A a, const TVariant& aValue) {
            // The list has no call to set a value by index, so the setter rebuilds the whole line
            // as the current name, the list's separator and the new value.
            TScriptStringList& list = List(aSelf);
            const int index = Index(a, 0);
            const QString name = list.Names(index, &aRun);
            // The new line's length is checked and charged before the string is built. With name
            // Host and value example that is 4 + 1 + 7 = 12 characters, where the 1 stands for the
            // separator.
            aRun.CheckStringLength(qint64(name.size()) + 1 + aValue.RawString().size());
            aRun.Work(qint64(name.size()) + 1 + aValue.RawString().size());
            list.SetStrings(index, name + list.NameValueSeparator() + aValue.RawString());
        });
    aEnv.AddProperty(
        aClass, QStringLiteral("property Text: string;"),
        [](R aRun, O aSelf, A) { return TVariant(List(aSelf).Text(&aRun)); },
        [](R aRun, O aSelf, A, const TVariant& aValue) { List(aSelf).SetText(aValue.RawString(), &aRun); });
    aEnv.AddProperty(
        aClass, QStringLiteral("property CommaText: string;"),
        [](R aRun, O aSelf, A) { return TVariant(List(aSelf).CommaText(&aRun)); },
        [](R aRun, O aSelf, A, const TVariant& aValue) {
            List(aSelf).SetCommaText(aValue.RawString(), &aRun);
        });
    aEnv.AddProperty(
        aClass, QStringLiteral("property DelimitedText: string;"),
        [](R aRun, O aSelf, A) { return TVariant(List(aSelf).DelimitedText(&aRun)); },
        [](R aRun, O aSelf, A, const TVariant& aValue) {
            List(aSelf).SetDelimitedText(aValue.RawString(), &aRun);
        });
    aEnv.AddProperty(
        aClass, QStringLiteral("property Delimiter: Char;"),
        [](R, O aSelf, A) { return TVariant(List(aSelf).Delimiter()); },
        [](R, O aSelf, A, const TVariant& aValue) { List(aSelf).SetDelimiter(aValue.ToChar()); });
    aEnv.AddProperty(
        aClass, QStringLiteral("property QuoteChar: Char;"),
        [](R, O aSelf, A) { return TVariant(List(aSelf).QuoteChar()); },
        [](R, O aSelf, A, const TVariant& aValue) { List(aSelf).SetQuoteChar(aValue.ToChar()); });
    aEnv.AddProperty(
        aClass, QStringLiteral("property NameValueSeparator: Char;"),
        [](R, O aSelf, A) { return TVariant(List(aSelf).NameValueSeparator()); },
        [](R, O aSelf, A, const TVariant& aValue) { List(aSelf).SetNameValueSeparator(aValue.ToChar()); });
    aEnv.AddProperty(
        aClass, QStringLiteral("property StrictDelimiter: Boolean;"),
        [](R, O aSelf, A) { return TVariant(List(aSelf).StrictDelimiter()); },
        [](R, O aSelf, A, const TVariant& aValue) { List(aSelf).SetStrictDelimiter(aValue.RawBool()); });
    // Capacity reads back the current Count, and its setter discards the value. After Capacity :=
    // 100 on an empty list, reading Capacity still gives 0.
    aEnv.AddProperty(
        aClass, QStringLiteral("property Capacity: Integer;"),
        [](R, O aSelf, A) { return TVariant(qint64(List(aSelf).Count())); }, [](R, O, A, const TVariant&) {});

    // Add returns the index the list reports for the new line. Append below makes the same call
    // and drops that index.
    aEnv.AddMethod(
        aClass, QStringLiteral("function Add(const S: string): Integer;"),
        [](R aRun, O aSelf, A a) { return TVariant(qint64(List(aSelf).Add(a.String(0), &aRun))); });
    // The object is passed as a pointer taken from the arguments, so the line and its object are
    // stored together in one call.
    aEnv.AddMethod(aClass, QStringLiteral("function AddObject(const S: string; AObject: TObject): Integer;"),
                   [](R aRun, O aSelf, A a) {
                       return TVariant(qint64(List(aSelf).AddObject(a.String(0), a.ObjectPtr(1), &aRun)));
                   });
    aEnv.AddMethod(aClass, QStringLiteral("procedure Append(const S: string);"), [](R aRun, O aSelf, A a) {
        List(aSelf).Add(a.String(0), &aRun);
        return TVariant();
    });
    // The source list goes through ListArg, so a nil source or a source that is not a list raises
    // a script exception before the target list changes.
    aEnv.AddMethod(aClass, QStringLiteral("procedure AddStrings(Strings: TStrings);"),
                   [](R aRun, O aSelf, A a) {
                       List(aSelf).AddStrings(ListArg(a, 0), &aRun);
                       return TVariant();
                   });
    aEnv.AddMethod(aClass, QStringLiteral("procedure Assign(Source: TStrings);"), [](R aRun, O aSelf, A a) {
        List(aSelf).Assign(ListArg(a, 0), &aRun);
        return TVariant();
    });
    aEnv.AddMethod(aClass, QStringLiteral("procedure Insert(Index: Integer; const S: string);"),
                   [](R aRun, O aSelf, A a) {
                       List(aSelf).Insert(Index(a, 0), a.String(1), &aRun);
                       return TVariant();
                   });
    aEnv.AddMethod(
        aClass, QStringLiteral("procedure InsertObject(Index: Integer; const S: string; AObject: TObject);"),
        [](R aRun, O aSelf, A a) {
            List(aSelf).InsertObject(Index(a, 0), a.String(1), a.ObjectPtr(2), &aRun);
            return TVariant();
        });
    aEnv.AddMethod(aClass, QStringLiteral("procedure Delete(Index: Integer);"), [](R aRun, O aSelf, A a) {
        List(aSelf).Delete(Index(a, 0), &aRun);
        return TVariant();
    });
    aEnv.AddMethod(aClass, QStringLiteral("procedure Clear;"), [](R aRun, O aSelf, A) {
        List(aSelf).Clear(&aRun);
        return TVariant();
    });
    // Exchange is the only reordering call that gets no run, so swapping two lines charges no
    // work.
    aEnv.AddMethod(aClass, QStringLiteral("procedure Exchange(Index1, Index2: Integer);"),
                   [](R, O aSelf, A a) {
                       List(aSelf).Exchange(Index(a, 0), Index(a, 1));
                       return TVariant();
                   });
    aEnv.AddMethod(aClass, QStringLiteral("procedure Move(CurIndex, NewIndex: Integer);"),
                   [](R aRun, O aSelf, A a) {
                       List(aSelf).Move(Index(a, 0), Index(a, 1), &aRun);
                       return TVariant();
                   });
    aEnv.AddMethod(
        aClass, QStringLiteral("function IndexOf(const S: string): Integer;"),
        [](R aRun, O aSelf, A a) { return TVariant(qint64(List(aSelf).IndexOf(a.String(0), &aRun))); });
    aEnv.AddMethod(
        aClass, QStringLiteral("function IndexOfName(const Name: string): Integer;"),
        [](R aRun, O aSelf, A a) { return TVariant(qint64(List(aSelf).IndexOfName(a.String(0), &aRun))); });
    // The object is looked up by the raw object argument rather than by text.
    aEnv.AddMethod(
        aClass, QStringLiteral("function IndexOfObject(AObject: TObject): Integer;"),
        [](R aRun, O aSelf, A a) { return TVariant(qint64(List(aSelf).IndexOfObject(a.Object(0), &aRun))); });
    // Equals compares against a second list resolved through ListArg, so comparing with nil raises
    // EAccessViolation instead of returning False.
    aEnv.AddMethod(aClass, QStringLiteral("function Equals(Strings: TStrings): Boolean;"),
                   [](R aRun, O aSelf, A a) { return TVariant(List(aSelf).Equals(ListArg(a, 0), &aRun)); });
    aEnv.AddMethod(aClass, QStringLiteral("procedure LoadFromFile(const FileName: string);"),
                   [](R aRun, O aSelf, A a) {
                       List(aSelf).LoadFromFile(a.String(0), &aRun);
                       return TVariant();
                   });
    aEnv.AddMethod(aClass, QStringLiteral("procedure SaveToFile(const FileName: string);"),
                   [](R aRun, O aSelf, A a) {
                       List(aSelf).SaveToFile(a.String(0), &aRun);
                       return TVariant();
                   });
    // BeginUpdate and EndUpdate do nothing. Scripts may still call them in pairs or alone with no
    // effect.
    aEnv.AddMethod(aClass, QStringLiteral("procedure BeginUpdate;"), [](R, O, A) { return TVariant(); });
    aEnv.AddMethod(aClass, QStringLiteral("procedure EndUpdate;"), [](R, O, A) { return TVariant(); });
}

// Adds the sorting members that only TStringList has. The class is registered without a factory of
// its own.
void AddStringListClass(TScriptEnvironment& aEnv, TScriptClass& aClass) {
    aEnv.AddMethod(aClass, QStringLiteral("procedure Sort;"), [](R aRun, O aSelf, A) {
        List(aSelf).Sort(&aRun);
        return TVariant();
    });
    // Find has a var parameter, so the index found is written back into argument 1. The index
    // starts at 0 and is written back whether or not S is found.
    aEnv.AddMethod(aClass, QStringLiteral("function Find(const S: string; var Index: Integer): Boolean;"),
                   [](R aRun, O aSelf, A a) {
                       int index = 0;
                       const bool found = List(aSelf).Find(a.String(0), index, &aRun);
                       a[1] = TVariant(qint64(index));
                       return TVariant(found);
                   });
    aEnv.AddProperty(
        aClass, QStringLiteral("property Sorted: Boolean;"),
        [](R, O aSelf, A) { return TVariant(List(aSelf).Sorted()); },
        [](R aRun, O aSelf, A, const TVariant& aValue) { List(aSelf).SetSorted(aValue.RawBool(), &aRun); });
    // Duplicates crosses the script boundary as an integer. The setter clamps it to 0 to 2 before
    // the cast, so 7 is stored as 2, the ordinal of dupError in the TDuplicates declaration, and
    // -3 is stored as 0.
    aEnv.AddProperty(
        aClass, QStringLiteral("property Duplicates: TDuplicates;"),
        [](R, O aSelf, A) { return TVariant(qint64(List(aSelf).Duplicates())); },
        [](R, O aSelf, A, const TVariant& aValue) {
            List(aSelf).SetDuplicates(
                static_cast<TScriptDuplicates>(std::clamp<qint64>(aValue.RawInt(), 0, 2)));
        });
    aEnv.AddProperty(
        aClass, QStringLiteral("property CaseSensitive: Boolean;"),
        [](R, O aSelf, A) { return TVariant(List(aSelf).CaseSensitive()); },
        [](R aRun, O aSelf, A, const TVariant& aValue) {
            List(aSelf).SetCaseSensitive(aValue.RawBool(), &aRun);
        });
}

// The exception counterpart of List. It gives Message access to the native exception object and
// raises EInvalidCast if the object is of any other kind.
TScriptExceptionObject& ExceptionOf(TScriptObject& aObject) {
    auto* exception = dynamic_cast<TScriptExceptionObject*>(&aObject);
    if (!exception) {
        ScriptRaise(QStringLiteral("EInvalidCast"),
                    QStringLiteral("%1 is not an exception").arg(aObject.Class().Name()));
    }
    return *exception;
}

// Builds Exception on top of TObject with a factory that creates native exception objects, then
// adds the named descendants. Only Exception's class pointer is returned to the caller.
TScriptClassPtr AddExceptionClasses(TScriptEnvironment& aEnv) {
    auto exception = aEnv.AddClass(
        QStringLiteral("Exception"), QStringLiteral("TObject"),
        [](const TScriptClassPtr& aClass) { return std::make_shared<TScriptExceptionObject>(aClass); });
    // Create only stores the message. The object itself was already built by the class factory.
    aEnv.AddMethod(*exception, QStringLiteral("constructor Create(const Msg: string);"), [](R, O aSelf, A a) {
        ExceptionOf(aSelf).Message = a.String(0);
        return TVariant();
    });
    // CreateFmt formats the message from the array-of-const argument through ScriptFormat, with
    // the run passed along.
    aEnv.AddMethod(*exception,
                   QStringLiteral("constructor CreateFmt(const Msg: string; const Args: array of const);"),
                   [](R aRun, O aSelf, A a) {
                       ExceptionOf(aSelf).Message = ScriptFormat(a.String(0), a.Array(1), &aRun);
                       return TVariant();
                   });
    aEnv.AddProperty(
        *exception, QStringLiteral("property Message: string;"),
        [](R, O aSelf, A) { return TVariant(ExceptionOf(aSelf).Message); },
        [](R, O aSelf, A, const TVariant& aValue) { ExceptionOf(aSelf).Message = aValue.RawString(); });
    // Delphi's hierarchy of the errors scripts can meet.
    const std::pair<const char*, const char*> kDescendants[] = {
        {"EAbort", "Exception"},           {"EConvertError", "Exception"},
        {"EVariantError", "Exception"},    {"EVariantTypeCastError", "EVariantError"},
        {"EIntError", "Exception"},        {"EDivByZero", "EIntError"},
        {"ERangeError", "EIntError"},      {"EMathError", "Exception"},
        {"EInvalidOp", "EMathError"},      {"EZeroDivide", "EMathError"},
        {"EAccessViolation", "Exception"}, {"EInvalidCast", "Exception"},
        {"EStackOverflow", "Exception"},   {"EOutOfMemory", "Exception"},
        {"EListError", "Exception"},       {"EStringListError", "EListError"},
        {"EStreamError", "Exception"},     {"EFOpenError", "EStreamError"},
        {"EFCreateError", "EStreamError"},
    };
    // Each descendant is registered by name and parent only, with no members of its own. In the
    // table each parent appears before its descendants, for example EVariantError before
    // EVariantTypeCastError.
    for (const auto& [name, parent] : kDescendants) {
        aEnv.AddClass(QString::fromLatin1(name), QString::fromLatin1(parent));
    }
    return exception;
}

} // namespace

// Registers the standard classes and records the four that TScriptStandardClasses exposes. TObject
// comes first because every other class names it, directly or through a parent, as its ancestor.
TScriptStandardClasses ScriptAddClasses(TScriptEnvironment& aEnv) {
    TScriptStandardClasses classes;
    auto object = aEnv.AddClass(QStringLiteral("TObject"), QString());
    AddObjectClass(aEnv, *object);
    classes.Object = object;
    // The string-list factory is passed to TStrings itself, so the native object behind a TStrings
    // is always a TScriptStringList that List can cast.
    const auto makeList = [](const TScriptClassPtr& aClass) {
        return std::make_shared<TScriptStringList>(aClass);
    };
    auto strings = aEnv.AddClass(QStringLiteral("TStrings"), QStringLiteral("TObject"), makeList);
    AddStringsClass(aEnv, *strings);
    classes.Strings = strings;
    // TDuplicates is declared before TStringList, whose Duplicates property names this type. The
    // order of the names gives the ordinals 0 to 2 that the Duplicates setter clamps to.
    aEnv.AddTypes(QStringLiteral("TDuplicates = (dupIgnore, dupAccept, dupError);"));
    auto stringList = aEnv.AddClass(QStringLiteral("TStringList"), QStringLiteral("TStrings"));
    AddStringListClass(aEnv, *stringList);
    classes.StringList = stringList;
    // Exceptions are added after TObject, the parent of Exception.
    classes.Exception = AddExceptionClasses(aEnv);
    return classes;
}
