// The checked compile step: parses a script, resolves every name against the script's own
// declarations and the environment, checks arity and types, and builds the executable program. All
// messages (a syntax error stops at the first; name and type errors are collected) come in one
// EScriptCompileError, each with its line and column.
#pragma once

#include "uScriptCode.h"
#include "uScriptEnvironment.h"

#include <QString>
#include <memory>

std::shared_ptr<const TScriptProgram> ScriptCompile(const QString& aSource,
                                                    TScriptEnvironmentPtr aEnvironment);
