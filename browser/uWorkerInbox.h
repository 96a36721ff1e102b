// Calls handed to one worker thread by others. The browser page reports on the UI thread; a
// hidden-browser worker binds its callbacks to its inbox, so they run on the worker's own thread
// while it waits, and the UI thread never runs worker code or waits for it.
#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>

class TWorkerInbox : public std::enable_shared_from_this<TWorkerInbox> {
    struct TPrivate {};

public:
    static std::shared_ptr<TWorkerInbox> Create() { return std::make_shared<TWorkerInbox>(TPrivate{}); }
    explicit TWorkerInbox(TPrivate) {}

    // Queues aCall for the owning thread; callable from any thread.
    void Post(std::function<void()> aCall);

    // On the owning thread: runs the queued calls as they come until aDone holds (true), aStop
    // holds (false) or aNow() reaches aDeadline (aDone's answer then).
    bool RunUntil(const std::function<bool()>& aDone, const std::function<bool()>& aStop,
                  const std::function<qint64()>& aNow, qint64 aDeadline);

    // aCallback wrapped so that each call, from whatever thread, is queued here with copies of its
    // arguments; calls made once the inbox is gone are dropped.
    template <typename... TArgs>
    std::function<void(TArgs...)> Bind(std::type_identity_t<std::function<void(TArgs...)>> aCallback) {
        return [inbox = weak_from_this(), callback = std::move(aCallback)](TArgs... aArgs) {
            if (const auto self = inbox.lock()) {
                self->Post([callback, ... args = std::decay_t<TArgs>(aArgs)] { callback(args...); });
            }
        };
    }

    int Count() const;

private:
    mutable std::mutex fMutex;
    std::condition_variable fPosted;
    std::deque<std::function<void()>> fCalls;
};
