/*
 * Builds the text of compile messages and run-time errors, and throws EScriptError for the
 * interpreter's own run-time failures. A compile error's exception text joins each message's
 * ToString with newlines, and the messages themselves are kept for Messages().
 * ScriptRaiseOutOfMemory marks its error with SetEndsRun before throwing, so no except block of
 * the script takes it.
 */
#include "uScriptErrors.h"

#include <QStringList>

namespace {

QString JoinMessages(const std::vector<TScriptMessage>& aMessages) {
    QStringList lines;
    for (const TScriptMessage& message : aMessages) {
        lines.append(message.ToString());
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString TScriptMessage::ToString() const {
    if (!Pos.IsKnown()) {
        return QStringLiteral("[Error]: %1").arg(Text);
    }
    return QStringLiteral("[Error] (%1:%2): %3").arg(Pos.Line).arg(Pos.Column).arg(Text);
}

// The base Exception is initialized first, so its text is joined from aMessages before aMessages
// is moved into fMessages.
EScriptCompileError::EScriptCompileError(std::vector<TScriptMessage> aMessages)
    : Exception(JoinMessages(aMessages))
    , fMessages(std::move(aMessages)) {}

EScriptError::EScriptError(const QString& aClassName, const QString& aMessage)
    : Exception(aMessage)
    , fClassName(aClassName) {}

void EScriptError::SetPosition(const TScriptPos& aPos, int aRoutineIndex, const QString& aRoutineName) {
    fPos = aPos;
    fRoutineIndex = aRoutineIndex;
    fRoutineName = aRoutineName;
}

QString EScriptError::ToString() const {
    if (!fPos.IsKnown()) {
        return Message();
    }
    return QStringLiteral("%1 (line %2, column %3)").arg(Message()).arg(fPos.Line).arg(fPos.Column);
}

void ScriptRaise(const QString& aMessage) {
    throw EScriptError(QStringLiteral("Exception"), aMessage);
}

void ScriptRaise(const QString& aClassName, const QString& aMessage) {
    throw EScriptError(aClassName, aMessage);
}

void ScriptRaiseOutOfMemory() {
    EScriptError error(QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory"));
    error.SetEndsRun();
    throw error;
}
