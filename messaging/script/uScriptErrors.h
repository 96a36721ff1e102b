// Source positions and the three ways a script fails: it does not compile (every message with its
// line and column), it raises at run time (the error with where it happened), or the host stops it.
#pragma once

#include "uExceptions.h"

#include <QString>
#include <memory>
#include <vector>

class TScriptObject;

// A place in a script's source: line and column from 1, and the offset of the character from 0.
// A zero line means "no position known".
struct TScriptPos {
    int Line = 0;
    int Column = 0;
    int Offset = 0;

    bool IsKnown() const { return Line > 0; }
};

// One compiler message: "[Error] (3:14): Undeclared identifier: 'x'".
struct TScriptMessage {
    TScriptPos Pos;
    QString Text;

    QString ToString() const;
};

// The script did not compile; Messages() holds every message, in source order.
class EScriptCompileError : public Exception {
public:
    explicit EScriptCompileError(std::vector<TScriptMessage> aMessages);
    const std::vector<TScriptMessage>& Messages() const { return fMessages; }

private:
    std::vector<TScriptMessage> fMessages;
};

// An error a script can catch with try..except: a run-time error of the interpreter or the library
// ("Division by zero"), a host routine's failure, or the script's own raise. Message() is the bare
// error text; the position is where the failing statement or call stands, and RoutineIndex says in
// which routine: 0 for the main block, then the script's routines in declaration order from 1.
class EScriptError : public Exception {
public:
    EScriptError(const QString& aClassName, const QString& aMessage);

    // The exception class a script sees ("Exception", "EConvertError", "EDivByZero" ...).
    const QString& ClassName() const { return fClassName; }
    bool HasPosition() const { return fPos.IsKnown(); }
    const TScriptPos& Pos() const { return fPos; }
    int RoutineIndex() const { return fRoutineIndex; }
    const QString& RoutineName() const { return fRoutineName; }
    void SetPosition(const TScriptPos& aPos, int aRoutineIndex, const QString& aRoutineName);

    // The exception object the script raised or caught, when it made one.
    const std::shared_ptr<TScriptObject>& Object() const { return fObject; }
    void SetObject(std::shared_ptr<TScriptObject> aObject) { fObject = std::move(aObject); }

    // An error that ends the run: no except block of the script takes it (finally blocks still run).
    // "Out of memory" is one: a script that went on after it would only meet it again.
    bool EndsRun() const { return fEndsRun; }
    void SetEndsRun() { fEndsRun = true; }

    // "Division by zero (line 3, column 14)" for logs and tests.
    QString ToString() const;

private:
    QString fClassName;
    TScriptPos fPos;
    int fRoutineIndex = 0;
    QString fRoutineName;
    std::shared_ptr<TScriptObject> fObject;
    bool fEndsRun = false;
};

// Shorthands for the run-time errors the interpreter raises itself.
[[noreturn]] void ScriptRaise(const QString& aMessage);                            // Exception
[[noreturn]] void ScriptRaise(const QString& aClassName, const QString& aMessage); // a given class
// EOutOfMemory "Out of memory", which ends the run (EndsRun).
[[noreturn]] void ScriptRaiseOutOfMemory();

// The host stopped the script (shut-down, or an abort request). Not an EScriptError, so no
// try..except in the script can swallow it; finally blocks and clean-ups still run.
class EScriptAborted : public Exception {
public:
    EScriptAborted()
        : Exception(QStringLiteral("The script was stopped.")) {}
};
