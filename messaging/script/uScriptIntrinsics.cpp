/*
 * Evaluates the built-in routines scripts call with Delphi's rules (Length, SetLength, Inc, Copy,
 * Random and others) as nodes of the expression tree. FindIntrinsic maps a name to its kind, and
 * MakeIntrinsic builds the node with its result type and, for array work, its element type. At run
 * time Eval dispatches on the kind. Arguments that are only read are evaluated to values, while
 * SetLength, Inc, Dec, Delete, Insert, Include and Exclude write through the address of their
 * variable argument. Growth of strings and arrays is checked against the run's budget before it
 * happens.
 */
#include "uScriptIntrinsics.h"

#include "uScriptLimits.h"

#include <QHash>
#include <cmath>
#include <random>

namespace {

class TIntrinsicExpr : public TCodeExpr {
public:
    TIntrinsic Kind = TIntrinsic::None;
    std::vector<TCodeExprPtr> Args;
    // Null when the operand is a string, which sends SetLength and Copy down their string
    // branches; otherwise the array's element type, which supplies defaults for new slots and
    // sizes for the budget.
    const TScriptType* ElementType = nullptr;

    TVariant Eval(TFrame& aFrame) const override;

private:
    TVariant Arg(TFrame& aFrame, size_t aIndex) const { return Args[aIndex]->Eval(aFrame); }
    // Only for arguments that name a variable: the intrinsic writes the new value through the
    // returned address.
    TVariant* Var(TFrame& aFrame, size_t aIndex) const { return Args[aIndex]->Ref(aFrame); }
};

// Counts UTF-16 units for strings and items for arrays; a nil array has no storage and counts 0.
qint64 ArrayLength(const TVariant& aValue) {
    if (aValue.Kind() == TVarKind::String) {
        return aValue.RawString().size();
    }
    return aValue.RawArray() ? qint64(aValue.RawArray()->Items.size()) : 0;
}

TVariant TIntrinsicExpr::Eval(TFrame& aFrame) const {
    aFrame.Run.CheckStack();
    switch (Kind) {
    case TIntrinsic::Length:
        return TVariant(ArrayLength(Arg(aFrame, 0)));
    case TIntrinsic::High:
        // Strings index from 1, so High is the length; arrays index from 0, so an empty array
        // gives -1.
        return TVariant(Args[0]->Type->IsStringLike() ? ArrayLength(Arg(aFrame, 0))
                                                      : ArrayLength(Arg(aFrame, 0)) - 1);
    case TIntrinsic::Low:
        // Only the static type decides, so the argument is never evaluated.
        return TVariant(qint64(Args[0]->Type->IsStringLike() ? 1 : 0));
    case TIntrinsic::SetLength: {
        // A negative length counts as 0.
        const qint64 length = std::max<qint64>(0, Arg(aFrame, 1).ToInt64());
        TVariant* target = Var(aFrame, 0);
        if (!ElementType) {
            // Shortening keeps the leading characters, and lengthening pads with #0.
            aFrame.Run.CheckStringLength(length);
            QString& text = target->MutableString();
            text.resize(length, QChar(0));
            return TVariant();
        }
        const qint64 parts = ElementType->ValueParts(kScriptMaxArrayLength + 1);
        // Rejects lengths whose total parts would pass kScriptMaxArrayLength, before anything is
        // reserved.
        if (length > kScriptMaxArrayLength / parts) {
            ScriptRaiseOutOfMemory();
        }
        // Within the limit of parts, the product cannot overflow.
        aFrame.Run.Reserve(kScriptValuesBlockBytes +
                           length * (qint64(sizeof(TVariant)) + ElementType->HeapBytes));
        // A new array each time: other holders of the old one keep it, as in Delphi.
        auto items = std::make_shared<TScriptValues>();
        items->Items.reserve(size_t(length));
        const TScriptValuesPtr& old = target->RawArray();
        // Making a long array takes time no loop turn counts: the stop check runs every so often,
        // and the budget check more often, since what the elements take is only foreseen.
        const qint64 checkEvery = std::max<qint64>(1, (qint64{64} << 10) / parts);
        for (qint64 i = 0; i < length; ++i) {
            if (i % checkEvery == checkEvery - 1) {
                aFrame.Run.CheckAbort();
            }
            if ((i & 1023) == 1023) {
                aFrame.Run.CheckMemory();
            }
            // Elements that still fit keep their old values, and the rest get the element type's
            // default.
            if (old && i < qint64(old->Items.size())) {
                items->Items.push_back(old->Items[size_t(i)]);
            } else {
                items->Items.push_back(ElementType->DefaultValue());
            }
        }
        *target = TVariant::FromArray(std::move(items));
        return TVariant();
    }
    case TIntrinsic::Inc:
    case TIntrinsic::Dec: {
        // The amount defaults to 1. The sum is formed in unsigned arithmetic, so leaving the
        // 64-bit range wraps instead of overflowing, and MakeOrdinal then fits it to the
        // variable's type.
        const qint64 amount = Args.size() > 1 ? Arg(aFrame, 1).RawInt() : 1;
        TVariant* target = Var(aFrame, 0);
        const qint64 value = OrdinalOf(*target);
        const qint64 next = Kind == TIntrinsic::Inc ? qint64(quint64(value) + quint64(amount))
                                                    : qint64(quint64(value) - quint64(amount));
        *target = MakeOrdinal(Args[0]->Type, next);
        return TVariant();
    }
    // Past the end of its type a value wraps, as Delphi's Succ and Pred do without range checks.
    case TIntrinsic::Succ:
        return MakeOrdinal(Type, qint64(quint64(OrdinalOf(Arg(aFrame, 0))) + 1));
    case TIntrinsic::Pred:
        return MakeOrdinal(Type, qint64(quint64(OrdinalOf(Arg(aFrame, 0))) - 1));
    case TIntrinsic::Odd:
        // Tests the low bit, so negative odd numbers such as -3 give True.
        return TVariant((Arg(aFrame, 0).RawInt() & 1) != 0);
    case TIntrinsic::Copy: {
        const TVariant source = Arg(aFrame, 0);
        qint64 index = Arg(aFrame, 1).RawInt();
        const qint64 length = ArrayLength(source);
        qint64 count = Args.size() > 2 ? Arg(aFrame, 2).RawInt() : length;
        if (!ElementType) {
            // Strings count from 1; an index below 1 counts as 1.
            index = std::max<qint64>(index, 1);
            if (index > length || count <= 0) {
                return TVariant(QString());
            }
            count = std::min(count, length - index + 1);
            aFrame.Run.CheckStringLength(count);
            return TVariant(source.RawString().mid(index - 1, count));
        }
        // Arrays count from 0; an index below 0 counts as 0, and an index at or past the end gives
        // an empty array.
        index = std::max<qint64>(index, 0);
        auto items = std::make_shared<TScriptValues>();
        if (index < length && count > 0) {
            count = std::min(count, length - index);
            TScriptRun& run = aFrame.Run;
            const auto reserve = [&run](qint64 aBytes) { run.Reserve(aBytes); };
            run.Reserve(count * qint64(sizeof(TVariant)));
            items->Items.reserve(size_t(count));
            for (qint64 i = index; i < index + count; ++i) {
                // Each element is deep-copied, and whatever the copy allocates is charged to the
                // run through reserve.
                items->Items.push_back(source.RawArray()->Items[size_t(i)].DeepCopy(false, reserve));
            }
        }
        return TVariant::FromArray(std::move(items));
    }
    case TIntrinsic::Delete: {
        const qint64 index = Arg(aFrame, 1).RawInt();
        const qint64 count = Arg(aFrame, 2).RawInt();
        QString& text = Var(aFrame, 0)->MutableString();
        // An index outside 1..length or a count of 0 or less leaves the text unchanged; Delete of
        // 10 from index 5 in 'abcdef' removes 2 and leaves 'abcd'.
        if (index >= 1 && index <= text.size() && count > 0) {
            // A text another variable shares is copied before it is changed.
            if (!text.isDetached()) {
                // Removing from a shared text copies it first, and that copy is charged here.
                aFrame.Run.CheckStringLength(text.size());
            }
            text.remove(index - 1, std::min(count, text.size() - index + 1));
        }
        return TVariant();
    }
    case TIntrinsic::Insert: {
        const TVariant source = Arg(aFrame, 0);
        qint64 index = Arg(aFrame, 2).RawInt();
        QString& text = Var(aFrame, 1)->MutableString();
        // An index of 0 or less prepends, and one past the end appends.
        index = std::clamp<qint64>(index, 1, text.size() + 1);
        aFrame.Run.CheckStringLength(text.size() + source.RawString().size());
        text.insert(index - 1, source.RawString());
        return TVariant();
    }
    case TIntrinsic::Assigned: {
        const TVariant value = Arg(aFrame, 0);
        // A dynamic array counts as assigned when it has items, and an object when its pointer is
        // non-null; any other value gives False.
        if (value.Kind() == TVarKind::Array) {
            return TVariant(ArrayLength(value) > 0);
        }
        return TVariant(value.Kind() == TVarKind::Object && value.RawObject() != nullptr);
    }
    // Integer results keep the width of their type: Abs(Low(Integer)) is Low(Integer), as in Delphi.
    case TIntrinsic::Abs: {
        const TVariant value = Arg(aFrame, 0);
        if (value.Kind() == TVarKind::Integer) {
            const qint64 v = value.RawInt();
            // Negation goes through unsigned arithmetic, and Wrap fits the result to the type's
            // width.
            return TVariant(Type->Wrap(v < 0 ? qint64(0 - quint64(v)) : v));
        }
        return TVariant(std::fabs(value.RawDouble()));
    }
    case TIntrinsic::Sqr: {
        const TVariant value = Arg(aFrame, 0);
        if (value.Kind() == TVarKind::Integer) {
            // The square also wraps to the width of the result type.
            return TVariant(Type->Wrap(qint64(quint64(value.RawInt()) * quint64(value.RawInt()))));
        }
        return TVariant(value.RawDouble() * value.RawDouble());
    }
    case TIntrinsic::Max:
    case TIntrinsic::Min: {
        const TVariant a = Arg(aFrame, 0);
        const TVariant b = Arg(aFrame, 1);
        // The first argument's kind picks integer or float comparison, and ties return the first
        // argument.
        const bool first =
            a.Kind() == TVarKind::Integer
                ? (Kind == TIntrinsic::Max ? a.RawInt() >= b.RawInt() : a.RawInt() <= b.RawInt())
                : (Kind == TIntrinsic::Max ? a.RawDouble() >= b.RawDouble() : a.RawDouble() <= b.RawDouble());
        return first ? a : b;
    }
    case TIntrinsic::Include:
    case TIntrinsic::Exclude: {
        const qint64 element = OrdinalOf(Arg(aFrame, 1));
        TVariant* target = Var(aFrame, 0);
        TScriptSetBits bits = target->RawSet();
        // Elements outside 0..255 leave the bits unchanged, though the set is still stored back.
        if (element >= 0 && element < 256) {
            bits.set(size_t(element), Kind == TIntrinsic::Include);
        }
        *target = TVariant::FromSet(bits);
        return TVariant();
    }
    case TIntrinsic::Random: {
        std::mt19937_64& generator = aFrame.Run.RandomGenerator();
        if (Args.empty()) {
            // Without an argument Random gives a double in [0, 1).
            return TVariant(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
        }
        const qint64 range = Arg(aFrame, 0).RawInt();
        // A range of 0 or less gives 0; otherwise the result lies in 0..range-1.
        if (range <= 0) {
            return TVariant(qint64(0));
        }
        return TVariant(std::uniform_int_distribution<qint64>(0, range - 1)(generator));
    }
    case TIntrinsic::Randomize:
        // Reseeds only this run's generator, so other runs keep their own sequences.
        aFrame.Run.RandomGenerator().seed(std::random_device()());
        return TVariant();
    default:
        break;
    }
    return TVariant();
}

} // namespace

// Lookup ignores case, and unknown names give TIntrinsic::None. The table is built once, on first
// use.
TIntrinsic FindIntrinsic(const QString& aName) {
    static const QHash<QString, TIntrinsic> table = {
        {QStringLiteral("length"), TIntrinsic::Length},
        {QStringLiteral("setlength"), TIntrinsic::SetLength},
        {QStringLiteral("high"), TIntrinsic::High},
        {QStringLiteral("low"), TIntrinsic::Low},
        {QStringLiteral("inc"), TIntrinsic::Inc},
        {QStringLiteral("dec"), TIntrinsic::Dec},
        {QStringLiteral("ord"), TIntrinsic::Ord},
        {QStringLiteral("chr"), TIntrinsic::Chr},
        {QStringLiteral("succ"), TIntrinsic::Succ},
        {QStringLiteral("pred"), TIntrinsic::Pred},
        {QStringLiteral("odd"), TIntrinsic::Odd},
        {QStringLiteral("copy"), TIntrinsic::Copy},
        {QStringLiteral("delete"), TIntrinsic::Delete},
        {QStringLiteral("insert"), TIntrinsic::Insert},
        {QStringLiteral("assigned"), TIntrinsic::Assigned},
        {QStringLiteral("abs"), TIntrinsic::Abs},
        {QStringLiteral("sqr"), TIntrinsic::Sqr},
        {QStringLiteral("max"), TIntrinsic::Max},
        {QStringLiteral("min"), TIntrinsic::Min},
        {QStringLiteral("include"), TIntrinsic::Include},
        {QStringLiteral("exclude"), TIntrinsic::Exclude},
        {QStringLiteral("random"), TIntrinsic::Random},
        {QStringLiteral("randomize"), TIntrinsic::Randomize},
        {QStringLiteral("exit"), TIntrinsic::Exit},
        {QStringLiteral("break"), TIntrinsic::Break},
        {QStringLiteral("continue"), TIntrinsic::Continue},
    };
    return table.value(aName.toLower(), TIntrinsic::None);
}

TCodeExprPtr MakeIntrinsic(TIntrinsic aKind, std::vector<TCodeExprPtr> aArgs, const TScriptType* aType,
                           const TScriptType* aElementType, const TScriptPos& aPos) {
    auto node = std::make_unique<TIntrinsicExpr>();
    node->Pos = aPos;
    node->Type = aType;
    node->Kind = aKind;
    node->ElementType = aElementType;
    node->IsCall = true;
    // These kinds compute their result from their arguments alone. Kinds that change a variable or
    // draw random numbers are never constant.
    const bool pure = aKind == TIntrinsic::Length || aKind == TIntrinsic::High || aKind == TIntrinsic::Low ||
                      aKind == TIntrinsic::Succ || aKind == TIntrinsic::Pred || aKind == TIntrinsic::Odd ||
                      aKind == TIntrinsic::Copy || aKind == TIntrinsic::Abs || aKind == TIntrinsic::Sqr ||
                      aKind == TIntrinsic::Max || aKind == TIntrinsic::Min;
    node->IsConstant = pure;
    for (const TCodeExprPtr& arg : aArgs) {
        // The node is constant only when its kind is one of those and every argument is constant
        // too.
        node->IsConstant = node->IsConstant && arg->IsConstant;
    }
    node->Args = std::move(aArgs);
    return node;
}
