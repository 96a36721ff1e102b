// The script interpreter as a host uses it, in one include. The flow:
//
//   auto environment = std::make_shared<TScriptEnvironment>(); // the standard library included
//   environment->AddRoutine(QStringLiteral("procedure Output(const aText: string);"),
//                           [](TScriptRun& aRun, const TScriptArgs& aArgs) {
//                               aRun.AppendOutput(aArgs.String(0));
//                               return TVariant();
//                           });
//   environment->AddVariable(QStringLiteral("Posts"), QStringLiteral("TStrings"));
//   const auto program = ScriptCompile(source, environment); // EScriptCompileError: Messages()
//   TScriptRun run(program);                                   // one per run; programs are shared
//   run.SetGlobal(QStringLiteral("Posts"), TVariant::FromObject(posts));
//   run.SetStopCheck([] { return stopping; });                 // RequestAbort() from any thread
//   run.AddCleanup([] { ... });                                // runs when the script ends
//   run.Execute();                   // EScriptError (Pos, RoutineIndex) or EScriptAborted
//   const QString output = run.Output();
//
// Host routines get the run (output, Sleep in slices, clean-ups) and their arguments already
// converted to the declared types; their exceptions become script errors at the call.
#pragma once

#include "uScriptCompiler.h"    // IWYU pragma: export
#include "uScriptEnvironment.h" // IWYU pragma: export
#include "uScriptErrors.h"      // IWYU pragma: export
#include "uScriptLibrary.h"     // IWYU pragma: export
#include "uScriptRuntime.h"     // IWYU pragma: export
#include "uScriptStringList.h"  // IWYU pragma: export
#include "uScriptVariant.h"     // IWYU pragma: export
