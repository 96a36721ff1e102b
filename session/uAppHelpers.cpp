#include "uAppHelpers.h"

#include "uLogger.h"
#include "uSearches.h"
#include "uShutdown.h"
#include "uSynchronizator.h"
#include "uVCriticalSection.h"

#include <QCoreApplication>
#include <QFile>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
constexpr auto kPause = 5ms;

bool Terminating() {
    return IsApplicationTerminating() || QCoreApplication::closingDown();
}

// Lets the UI thread run what is pending: events, queued calls and workers' blocking calls.
void ProcessMessages() {
    if (IsUiThread()) {
        Synch().ProcessBlockingCalls();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// A short pause that a worker's blocking call cuts short on the UI thread.
void Pause() {
    if (IsUiThread()) {
        Synch().WaitForBlockingCall(kPause);
    } else {
        std::this_thread::sleep_for(kPause);
    }
}

} // namespace

bool EnterCriticalSectionProcessMessages(TVCriticalSection& aLock) {
    try {
        while (!Terminating()) {
            if (aLock.TryAcquire()) {
                return true;
            }
            ProcessMessages();
            Pause();
        }
    } catch (...) {
        // Any error ends the attempts; the lock is not held. The caller gives up its work, so
        // the log says why.
        Logger().Error(QStringLiteral("Waiting for the lock \"%1\" ended with an error: %2")
                           .arg(aLock.Name(), CurrentExceptionMessage()));
    }
    return false;
}

bool StopAllSearches(const TSearches& aSearches, bool aWait) {
    bool anySearching = false;
    // A copy: events run meanwhile may change the list.
    for (const TSearchPtr& search : std::vector<TSearchPtr>(aSearches.AllSearches())) {
        ProcessMessages();
        anySearching = search->Searching() || anySearching;
        search->StopSearch();
    }
    if (!anySearching || !aWait) {
        return anySearching;
    }
    for (bool again = true; again;) {
        again = false;
        for (const TSearchPtr& search : std::vector<TSearchPtr>(aSearches.AllSearches())) {
            ProcessMessages();
            if (search->Searching()) {
                search->StopSearch();
                again = true;
                break;
            }
        }
        if (again) {
            Pause();
        }
    }
    return true;
}

qint64 Get_File_Size(const QString& aFileName) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(QFile::encodeName(aFileName).constData(), error);
    return error ? 0 : static_cast<qint64>(size);
}
