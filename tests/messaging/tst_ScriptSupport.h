// What the interpreter tests share: an environment with the Output routine the script host gives
// every script, and one call that compiles and runs a script and returns what it wrote.
#pragma once

#include "uScriptInterpreter.h"

#include <QString>
#include <memory>
#include <ostream>

inline std::shared_ptr<TScriptEnvironment> OutputEnvironment() {
    auto environment = std::make_shared<TScriptEnvironment>();
    environment->AddRoutine(QStringLiteral("procedure Output(const aText: string);"),
                            [](TScriptRun& aRun, const TScriptArgs& aArgs) {
                                aRun.AppendOutput(aArgs.String(0));
                                return TVariant();
                            });
    return environment;
}

// Compiles and runs aSource; compile and run-time errors pass out.
inline QString RunScript(const QString& aSource,
                         const std::shared_ptr<TScriptEnvironment>& aEnvironment = OutputEnvironment()) {
    TScriptRun run(ScriptCompile(aSource, aEnvironment));
    run.Execute();
    return run.Output();
}

inline std::ostream& operator<<(std::ostream& aOut, const QString& aText) {
    return aOut << aText.toStdString();
}

// Failed expectations show texts as text.
inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}
