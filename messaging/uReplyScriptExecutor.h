// The script host of one reply: a script executor seen through what replying to an ad needs of it
// (its script variables as Qt values, and the evaluation of a message text's script blocks).
#pragma once

#include "uReplyScriptHost.h"
#include "uScriptExecutor.h"

#include <memory>

class TReplyScriptExecutor : public IReplyScriptHost {
public:
    explicit TReplyScriptExecutor(IScriptExecutorPtr aExecutor);

    // Booleans, whole numbers, floating-point numbers and texts keep their kind; an invalid value
    // is Unassigned, a null one Null, anything else its text.
    void SetLocalVar(const QString& aKey, const QVariant& aValue) override;
    // Unassigned and Null read as an invalid QVariant.
    QVariant GetLocalVar(const QString& aKey) const override;
    QString EvalText(const QString& aText) override;

    const IScriptExecutorPtr& Executor() const { return fExecutor; }

private:
    IScriptExecutorPtr fExecutor;
};

// The session's maker of reply script hosts: each a new executor from aFactory.
TReplyScriptHostFactory MakeReplyScriptHostFactory(std::shared_ptr<const TScriptExecutorFactory> aFactory);
