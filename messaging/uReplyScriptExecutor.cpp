/*
 * Adapts a script executor to the reply script host by turning Qt values into script variants when
 * a variable is set, and back when it is read. Message-text evaluation goes straight to the
 * executor. The factory maker keeps the shared executor factory and gives each host a new executor
 * of its own.
 */
#include "uReplyScriptExecutor.h"

TReplyScriptExecutor::TReplyScriptExecutor(IScriptExecutorPtr aExecutor)
    : fExecutor(std::move(aExecutor)) {}

void TReplyScriptExecutor::SetLocalVar(const QString& aKey, const QVariant& aValue) {
    TVariant value;
    if (!aValue.isValid()) {
        value = TVariant();
    } else if (aValue.isNull() && aValue.typeId() != QMetaType::QString) {
        value = TVariant::MakeNull();
    } else {
        // Only the listed integer kinds become whole numbers; any other type, such as a 64-bit
        // unsigned value of 5, is stored as its text "5".
        switch (aValue.typeId()) {
        case QMetaType::Bool:
            value = TVariant(aValue.toBool());
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            value = TVariant(aValue.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            value = TVariant(aValue.toDouble());
            break;
        default:
            value = TVariant(aValue.toString());
            break;
        }
    }
    fExecutor->SetLocalVar(aKey, value);
}

QVariant TReplyScriptExecutor::GetLocalVar(const QString& aKey) const {
    const TVariant value = fExecutor->GetLocalVar(aKey);
    // Null, Unassigned and any kind not listed here read as an invalid QVariant.
    switch (value.Kind()) {
    case TVarKind::Boolean:
        return value.RawBool();
    case TVarKind::Integer:
        return value.RawInt();
    case TVarKind::Double:
        return value.RawDouble();
    case TVarKind::String:
        return value.RawString();
    default:
        return {};
    }
}

QString TReplyScriptExecutor::EvalText(const QString& aText) {
    return fExecutor->EvalText(aText);
}

TReplyScriptHostFactory MakeReplyScriptHostFactory(std::shared_ptr<const TScriptExecutorFactory> aFactory) {
    // The factory is moved into the lambda, so every host made from it shares that one factory.
    return [factory = std::move(aFactory)]() -> std::unique_ptr<IReplyScriptHost> {
        return std::make_unique<TReplyScriptExecutor>(factory->GetExecutor());
    };
}
