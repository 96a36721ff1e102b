#include "uScriptRuntime.h"

#include "uScriptCode.h"
#include "uScriptLimits.h"
#include "uShutdown.h"

#include <atomic>
#include <new>

namespace {

// What one object a script makes takes, its entry in the run's list of objects included.
constexpr qint64 kObjectBytes = 256;

// Null in the program: see SetStopCheckObserver.
std::atomic<void (*)()> gStopCheckObserver{nullptr};

} // namespace

TScriptRun::TScriptRun(std::shared_ptr<const TScriptProgram> aProgram)
    : fProgram(std::move(aProgram)) {
    if (fProgram) {
        // The host's variables get their values now, for SetGlobal before the run. The script's own
        // are made by Execute, within the run's budget and its error handling: a few hundred
        // records or static arrays may ask for gigabytes.
        fGlobals.resize(fProgram->Globals.size());
        for (size_t i = 0; i < fGlobals.size(); ++i) {
            if (fProgram->Globals[i].Host) {
                fGlobals[i] = fProgram->Globals[i].Type->DefaultValue();
            }
        }
    }
}

TScriptRun::~TScriptRun() {
    RunCleanups();
    ReleaseObjects();
}

namespace {

// Whether a value may be stored in a variable of the type (host values come unchecked).
bool Fits(const TScriptType* aType, const TVariant& aValue) {
    switch (aType->Kind) {
    case TTypeKind::Integer:
    case TTypeKind::Enum:
        return aValue.Kind() == TVarKind::Integer;
    case TTypeKind::Float:
        return aValue.Kind() == TVarKind::Double;
    case TTypeKind::String:
        return aValue.IsString();
    case TTypeKind::Char:
        return aValue.IsString() && aValue.RawString().size() == 1;
    case TTypeKind::Boolean:
        return aValue.Kind() == TVarKind::Boolean;
    case TTypeKind::Variant:
        return aValue.Kind() <= TVarKind::String;
    case TTypeKind::Class:
        return aValue.Kind() == TVarKind::Object &&
               (!aValue.RawObject() || aValue.RawObject()->Class().InheritsFrom(*aType->Class));
    case TTypeKind::Set:
        return aValue.Kind() == TVarKind::Set;
    case TTypeKind::Record:
        return aValue.Kind() == TVarKind::Record && aValue.RawRecord() &&
               aValue.RawRecord()->Items.size() == aType->Fields.size();
    case TTypeKind::StaticArray:
    case TTypeKind::DynArray:
        return aValue.Kind() == TVarKind::Array && aValue.RawArray();
    default:
        return false;
    }
}

} // namespace

void TScriptRun::SetGlobal(const QString& aName, const TVariant& aValue) {
    const int index = fProgram ? fProgram->FindGlobal(aName) : -1;
    if (index < 0) {
        throw Exception(QStringLiteral("The script has no global variable %1.").arg(aName));
    }
    const TScriptType* type = fProgram->Globals[size_t(index)].Type;
    TVariant value = aValue;
    // A host's number fits a float variable, and an integer one when it holds a whole number.
    if (type->Kind == TTypeKind::Float && value.Kind() == TVarKind::Integer) {
        value = TVariant(double(value.RawInt()));
    }
    if (!Fits(type, value)) {
        throw Exception(
            QStringLiteral("A value of type %1 cannot be stored in the script variable %2 of type %3.")
                .arg(aValue.TypeName(), aName, type->DisplayName()));
    }
    fGlobals[size_t(index)] = value;
}

TVariant TScriptRun::Global(const QString& aName) const {
    const int index = fProgram ? fProgram->FindGlobal(aName) : -1;
    if (index < 0) {
        throw Exception(QStringLiteral("The script has no global variable %1.").arg(aName));
    }
    return fGlobals[size_t(index)];
}

void TScriptRun::Execute() {
    if (!fProgram) {
        throw Exception(QStringLiteral("There is no compiled script to run."));
    }
    // The stack budget counts from here, on the thread that runs the script; so does the memory the
    // thread takes, until the clean-ups are done.
    fStack.Restart();
    const TScriptMemoryScope memory(fMemory);
    fAccount = &memory.Account();
    const TCodeRoutine& main = fProgram->Main();
    std::vector<TVariant> values;
    TFrame frame{*this, &main, nullptr, nullptr};
    struct TFinish {
        TScriptRun& Run;
        ~TFinish() {
            Run.RunCleanups();
            Run.fHandled.clear();
            Run.fAccount = nullptr;
        }
    } finish{*this};
    try {
        MakeGlobals();
        Reserve(main.FrameBytes);
        values.reserve(main.SlotTypes.size());
        for (const TScriptType* type : main.SlotTypes) {
            values.push_back(type->DefaultValue());
        }
        frame.Values = values.data();
        for (const auto& [slot, init] : fProgram->GlobalInits) {
            fGlobals[size_t(slot)] = init->Eval(frame);
        }
        ExecStatement(*main.Body, frame);
    } catch (EScriptError&) {
        throw;
    } catch (EScriptAborted&) {
        throw;
    } catch (const std::bad_alloc&) {
        // The system refused memory the budget allowed: the run ends as past its budget.
        ScriptRaiseOutOfMemory();
    } catch (const Exception& e) {
        throw EScriptError(QStringLiteral("Exception"), e.Message());
    } catch (const std::exception& e) {
        throw EScriptError(
            QStringLiteral("Exception"),
            QStringLiteral("Internal error of the script engine: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void TScriptRun::SetStopCheckObserver(void (*aObserver)()) {
    gStopCheckObserver.store(aObserver, std::memory_order_relaxed);
}

void TScriptRun::CheckAbort() {
    if (void (*const observer)() = gStopCheckObserver.load(std::memory_order_relaxed)) {
        observer();
    }
    if (!fAbort.load() && (IsApplicationTerminating() || (fStopCheck && fStopCheck()))) {
        fAbort.store(true);
    }
    if (fAbort.load()) {
        throw EScriptAborted();
    }
}

void TScriptRun::Checkpoint() {
    CheckAbort();
    CheckMemory();
}

void TScriptRun::Reserve(qint64 aBytes) {
    if (aBytes >= kScriptLongBuild) {
        CheckAbort();
    }
    // Outside Execute (the compiler's evaluation of constants) nothing is charged.
    if (fAccount != nullptr) {
        fAccount->Reserve(aBytes);
    }
}

void TScriptRun::CheckStringLength(qint64 aLength) {
    ScriptCheckStringLength(aLength);
    Reserve(ScriptStringBytes(aLength));
}

void TScriptRun::AppendOutput(const QString& aText) {
    const qint64 length = qint64(fOutput.size()) + aText.size();
    ScriptCheckStringLength(length);
    if (length > fOutputLimit) {
        ScriptRaiseOutOfMemory();
    }
    // Past its capacity the output moves to a larger block while the old one is still held.
    Reserve(length > fOutput.capacity() ? 2 * ScriptStringBytes(length) : ScriptStringBytes(aText.size()));
    fOutput += aText;
}

void TScriptRun::MakeGlobals() {
    for (size_t i = 0; i < fGlobals.size(); ++i) {
        const TScriptProgram::TGlobal& global = fProgram->Globals[i];
        if (global.Host || !fGlobals[i].IsEmpty()) {
            continue;
        }
        Reserve(global.Type->HeapBytes);
        fGlobals[i] = global.Type->DefaultValue();
    }
}

void TScriptRun::Sleep(std::chrono::milliseconds aDuration) {
    CheckAbort();
    const bool completed =
        SleepInterruptible(aDuration, [this] { return fAbort.load() || (fStopCheck && fStopCheck()); });
    if (!completed) {
        fAbort.store(true);
        throw EScriptAborted();
    }
}

void TScriptRun::EnterCall() {
    if (fCallDepth >= fMaxCallDepth) {
        RaiseStackOverflow();
    }
    CheckStack();
    ++fCallDepth;
}

void TScriptRun::RaiseStackOverflow() {
    ScriptRaise(QStringLiteral("EStackOverflow"), QStringLiteral("Stack overflow"));
}

void TScriptRun::TrackObject(const std::shared_ptr<TScriptObject>& aObject) {
    // Drop the entries of objects already gone now and then, so long loops do not grow the list.
    if (fObjects.size() >= 1024 && (fObjects.size() & (fObjects.size() - 1)) == 0) {
        std::erase_if(fObjects, [](const std::weak_ptr<TScriptObject>& aEntry) { return aEntry.expired(); });
    }
    // Past its capacity the list moves to a block twice as large while the old one is still held:
    // for a million objects, tens of megabytes in one step.
    const qint64 growth =
        fObjects.size() == fObjects.capacity()
            ? 2 * qint64(fObjects.capacity() + 1) * qint64(sizeof(std::weak_ptr<TScriptObject>))
            : 0;
    Reserve(kObjectBytes + growth);
    fObjects.push_back(aObject);
}

void TScriptRun::RunCleanups() {
    while (!fCleanups.empty()) {
        const std::function<void()> cleanup = std::move(fCleanups.back());
        fCleanups.pop_back();
        try {
            cleanup();
        } catch (...) {
            // One failing clean-up must not keep the others (locks) from running.
        }
    }
}

void TScriptRun::ReleaseObjects() {
    for (const std::weak_ptr<TScriptObject>& entry : fObjects) {
        if (const std::shared_ptr<TScriptObject> object = entry.lock()) {
            if (!object->IsHostOwned()) {
                object->DropReferences();
            }
        }
    }
    fObjects.clear();
}
