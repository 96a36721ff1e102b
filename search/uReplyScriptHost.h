// What replying to an ad needs of the script host: an executor made for the one reply, which takes
// the ad's values as local variables before it runs the script blocks of the message's subject and
// body (as their text evaluator), and afterwards tells whether a block cancelled the reply.
#pragma once

#include "uTextEvaluator.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class IReplyScriptHost : public ITextEvaluator {
public:
    // Keys compare ignoring case.
    virtual void SetLocalVar(const QString& aKey, const QVariant& aValue) = 0;
    // An invalid QVariant when the variable was never set.
    virtual QVariant GetLocalVar(const QString& aKey) const = 0;
};

// Makes a new executor for one reply.
using TReplyScriptHostFactory = std::function<std::unique_ptr<IReplyScriptHost>()>;
