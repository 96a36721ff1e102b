#include "uStackTrace.h"

#include <QFileInfo>
#include <array>
#include <boost/core/demangle.hpp>
#include <boost/stacktrace.hpp>
#include <cxxabi.h>
#include <dlfcn.h>
#include <mutex>

namespace {

constexpr std::size_t kMaxFrames = 64;
// Enough recent throws that the one a report asks about is still there when other threads throw
// meanwhile; a fixed ring, so recording never allocates.
constexpr std::size_t kRecords = 128;

struct TThrowRecord {
    const void* Object = nullptr;
    const std::type_info* Type = nullptr;
    std::size_t Count = 0;
    std::array<void*, kMaxFrames> Frames{};
};

std::mutex& RecordsMutex() {
    static std::mutex mutex;
    return mutex;
}
std::array<TThrowRecord, kRecords> gRecords;
std::size_t gNextRecord = 0;
thread_local bool tRecording = false;

void RecordThrow(void* aObject, const std::type_info* aType) noexcept {
    if (tRecording) {
        return;
    }
    tRecording = true;
    std::array<void*, kMaxFrames> frames{};
    // Skips this function and the intercepted throw, so the first frame is the thrower.
    const std::size_t count = boost::stacktrace::safe_dump_to(2, frames.data(), sizeof(frames));
    {
        const std::lock_guard lock(RecordsMutex());
        TThrowRecord& record = gRecords[gNextRecord];
        gNextRecord = (gNextRecord + 1) % kRecords;
        record.Object = aObject;
        record.Type = aType;
        record.Count = count;
        record.Frames = frames;
    }
    tRecording = false;
}

// The newest record of an object of that type (at that address, when one is given).
TStackTrace FindTrace(const void* aObject, const std::type_info& aType) {
    const std::lock_guard lock(RecordsMutex());
    for (std::size_t i = 0; i < kRecords; ++i) {
        const TThrowRecord& record = gRecords[(gNextRecord + kRecords - 1 - i) % kRecords];
        if (record.Type == nullptr) {
            break;
        }
        if ((aObject == nullptr || record.Object == aObject) && *record.Type == aType) {
            TStackTrace trace;
            for (std::size_t f = 0; f < record.Count && record.Frames[f] != nullptr; ++f) {
                trace.push_back(reinterpret_cast<std::uintptr_t>(record.Frames[f]));
            }
            return trace;
        }
    }
    return {};
}

QString FileNameOf(const std::string& aPath) {
    return QFileInfo(QString::fromStdString(aPath)).fileName();
}

} // namespace

// Every throw of the process passes here (the executable's definition takes the place of the C++
// run time's, also for throws inside libraries), records its stack and goes on to the real one.
// The type parameter is void* as the compiler declares it implicitly.
extern "C" [[noreturn]] void __cxa_throw(void* aObject, void* aType, void (*aDestructor)(void*)) {
    RecordThrow(aObject, static_cast<const std::type_info*>(aType));
    using TCxaThrow = void (*)(void*, void*, void (*)(void*));
    static const auto real = reinterpret_cast<TCxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    real(aObject, aType, aDestructor);
    __builtin_unreachable();
}

TStackTrace StackTraceOfException(const std::exception& aException) {
    // The thrown object's own address, whatever base it is seen through.
    return FindTrace(dynamic_cast<const void*>(&aException), typeid(aException));
}

TStackTrace StackTraceOfCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return StackTraceOfException(e);
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type != nullptr ? FindTrace(nullptr, *type) : TStackTrace();
    }
}

TLocationInfo LocationOfReturnAddress(std::uintptr_t aAddress) {
    TLocationInfo location;
    if (aAddress == 0) {
        return location;
    }
    // A return address may already lie in the next line or, after a call that never returns, in
    // the next function: look one byte back, inside the call.
    const auto* address = reinterpret_cast<const void*>(aAddress - 1);
    const boost::stacktrace::frame frame(address);
    const std::string source = frame.source_file();
    if (!source.empty()) {
        const QFileInfo file(QString::fromStdString(source));
        location.SourceName = file.fileName();
        location.UnitName = file.completeBaseName();
        location.ProcedureName = QString::fromStdString(frame.name());
        location.LineNumber = static_cast<int>(frame.source_line());
    }
    Dl_info info{};
    if (dladdr(address, &info) != 0 && info.dli_fname != nullptr) {
        location.ModuleName = FileNameOf(info.dli_fname);
    }
    return location;
}

QString DemangledTypeName(const std::type_info& aType) {
    return QString::fromStdString(boost::core::demangle(aType.name()));
}
