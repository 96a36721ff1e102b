// Reads a script, or one of the declaration texts hosts register ("function Split(const aDelimiter:
// Char; const aStr: string): TStrings;"), into the syntax tree. The first syntax error raises
// EScriptCompileError with its line and column.
#pragma once

#include "uScriptAst.h"

#include <QString>

// A whole script: optional "program" and "uses" clauses, constant, type and variable sections,
// procedures and functions, and the main block "begin ... end.".
TAstProgram ScriptParseProgram(const QString& aSource);

// "procedure Name(params);", "function Name(params): Type;" or "constructor Create(params);".
TAstRoutineHeader ScriptParseRoutineHeader(const QString& aDeclaration);
// "property Name[params]: Type;" with an optional "default;".
TAstPropertyHeader ScriptParsePropertyHeader(const QString& aDeclaration);
// One or more type declarations: "TRoundToEXRangeExtended = ShortInt;".
std::vector<TAstDecl> ScriptParseTypeDeclarations(const QString& aDeclarations);
// A type as written after a colon: "TStrings", "array of string".
TAstTypePtr ScriptParseType(const QString& aText);
