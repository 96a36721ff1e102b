/*
 * Implements argument access, signature text, class lookups and the freeing of script objects.
 * Each class lookup walks from the class itself to its root through fParent, so a class's own
 * entry wins over an inherited one. Free marks an object and runs OnFree once, while
 * ScriptReleaseObjects lets go of held objects from a work list instead of recursing.
 */
#include "uScriptObjects.h"

#include <QStringList>

// An empty string gives the character 0.
QChar TScriptArgs::Char(size_t aIndex) const {
    const QString& text = String(aIndex);
    return text.isEmpty() ? QChar(0) : text.at(0);
}

// Counts parameters without a default wherever they stand in the list.
size_t TScriptSignature::RequiredCount() const {
    size_t count = 0;
    for (const TScriptParamInfo& param : Params) {
        if (!param.HasDefault) {
            ++count;
        }
    }
    return count;
}

// Value parameters get no mode word, and a routine without parameters gets no brackets: a
// procedure named Clear with none gives "procedure Clear".
QString TScriptSignature::ToString() const {
    QStringList params;
    for (const TScriptParamInfo& param : Params) {
        QString text;
        switch (param.Mode) {
        case TParamMode::Const:
            text = QStringLiteral("const ");
            break;
        case TParamMode::Var:
            text = QStringLiteral("var ");
            break;
        case TParamMode::Out:
            text = QStringLiteral("out ");
            break;
        case TParamMode::Value:
            break;
        }
        params.append(text + param.Name + QStringLiteral(": ") + param.Type->DisplayName());
    }
    QString result = (Result ? QStringLiteral("function ") : QStringLiteral("procedure ")) + Name;
    if (!params.isEmpty()) {
        result += QLatin1Char('(') + params.join(QStringLiteral("; ")) + QLatin1Char(')');
    }
    if (Result) {
        result += QStringLiteral(": ") + Result->DisplayName();
    }
    return result;
}

TScriptClass::TScriptClass(const QString& aName, std::shared_ptr<const TScriptClass> aParent,
                           const TScriptType* aType)
    : fName(aName)
    , fParent(std::move(aParent))
    , fType(aType) {}

bool TScriptClass::InheritsFrom(const TScriptClass& aOther) const {
    for (const TScriptClass* current = this; current; current = current->fParent.get()) {
        if (current == &aOther) {
            return true;
        }
    }
    return false;
}

// Names match without regard to case, and the first match found wins.
const TScriptMethod* TScriptClass::FindMethod(const QString& aName) const {
    for (const TScriptClass* current = this; current; current = current->fParent.get()) {
        for (const TScriptMethod& method : current->fMethods) {
            if (method.Signature.Name.compare(aName, Qt::CaseInsensitive) == 0) {
                return &method;
            }
        }
    }
    return nullptr;
}

const TScriptProperty* TScriptClass::FindProperty(const QString& aName) const {
    for (const TScriptClass* current = this; current; current = current->fParent.get()) {
        for (const TScriptProperty& property : current->fProperties) {
            if (property.Name.compare(aName, Qt::CaseInsensitive) == 0) {
                return &property;
            }
        }
    }
    return nullptr;
}

const TScriptProperty* TScriptClass::DefaultProperty() const {
    for (const TScriptClass* current = this; current; current = current->fParent.get()) {
        for (const TScriptProperty& property : current->fProperties) {
            if (property.IsDefault) {
                return &property;
            }
        }
    }
    return nullptr;
}

// When no class in the chain has a factory, returns this class's own empty one; calling an empty
// std::function throws std::bad_function_call.
const TScriptObjectFactory& TScriptClass::Factory() const {
    for (const TScriptClass* current = this; current; current = current->fParent.get()) {
        if (current->fFactory) {
            return current->fFactory;
        }
    }
    return fFactory;
}

TScriptObject::TScriptObject(TScriptClassPtr aClass)
    : fClass(std::move(aClass)) {}

// fFreed is set before OnFree, so a Free reached again from inside OnFree returns at once, and
// repeated calls do nothing.
void TScriptObject::Free() {
    if (fHostOwned || fFreed) {
        return;
    }
    fFreed = true;
    OnFree();
}

void TScriptObject::DropReferences() {
    std::vector<TScriptObjectPtr> held;
    TakeHeldObjects(held);
    ScriptReleaseObjects(std::move(held));
}

void ScriptReleaseObjects(std::vector<TScriptObjectPtr> aObjects) {
    while (!aObjects.empty()) {
        TScriptObjectPtr object = std::move(aObjects.back());
        aObjects.pop_back();
        // A run and its objects belong to one thread, so the count cannot change meanwhile.
        if (object && object.use_count() == 1) {
            object->TakeHeldObjects(aObjects);
        }
    }
}
