// Evaluation of a message text: content tags and the script host each turn a typed text into the
// text that is sent, and a message's subject and body pass through an ordered list of them.
#pragma once

#include <QString>
#include <vector>

class ITextEvaluator {
public:
    virtual ~ITextEvaluator() = default;
    // The text with this evaluator's placements expanded. May be called from any thread that owns
    // the evaluator for the time of the call.
    virtual QString EvalText(const QString& aText) = 0;
};

// Evaluators in the order they run; callers pass the content tags first and a script host second,
// and keep them alive for the call. Entries are never null.
using TTextEvaluators = std::vector<ITextEvaluator*>;
