// The standard library every script sees: string, number, date and Variant routines, the Pascal
// Script exception routines, TObject, TStrings/TStringList and the exception classes. Built once,
// then only read, so every environment and thread shares it.
#pragma once

#include "uScriptEnvironment.h"
#include "uScriptObjects.h"

#include <memory>

class TScriptEnvironment;

std::shared_ptr<const TScriptEnvironment> ScriptStandardLibrary();

struct TScriptStandardClasses {
    TScriptClassPtr Object;
    TScriptClassPtr Strings;
    TScriptClassPtr StringList;
    TScriptClassPtr Exception;
};
const TScriptStandardClasses& ScriptStandardClasses();

// Parts of the library, each adding its routines or classes (used while the library is built).
void ScriptAddStringRoutines(TScriptEnvironment& aEnvironment);
void ScriptAddNumberRoutines(TScriptEnvironment& aEnvironment);
void ScriptAddVariantRoutines(TScriptEnvironment& aEnvironment);
void ScriptAddDateRoutines(TScriptEnvironment& aEnvironment);
void ScriptAddExceptionRoutines(TScriptEnvironment& aEnvironment);
TScriptStandardClasses ScriptAddClasses(TScriptEnvironment& aEnvironment);
