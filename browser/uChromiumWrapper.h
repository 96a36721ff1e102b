// What the hidden-browser workers need of a browser page, without the browser itself: load with a
// one-shot load-end callback, stop, run a script, read the main frame's source. The browser side
// (TChromiumWrapper3) lives in the browser library; the workers and their tests see only this.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <mutex>

// The frame a load event is about.
struct TBrowserFrame {
    bool IsMain = true;
    QString Url;
};

// The end of a load: the HTTP status code (0 when the page came without one) and the frame.
using TOnLoadEnd = std::function<void(qint32 aHttpStatusCode, const TBrowserFrame& aFrame)>;
// Whether a load end is the one a caller waits for.
using TFrameCondition = std::function<bool(const TBrowserFrame& aFrame)>;
using TSourceVisitor = std::function<void(const QString& aSource)>;
using TScriptResult = std::function<void(const QVariant& aResult)>;

// Every operation may be called from any thread and returns at once: the page does the work on
// its own thread later, in the order the calls were made, and calls the callbacks there.
class IChromiumWrapper {
public:
    virtual ~IChromiumWrapper() = default;
    // Starts loading aURL. aOnLoadEnd runs once, at the first load end of the main frame that
    // aIsExpectedFrame accepts (any main-frame end without a condition); a later Load or Stop
    // replaces it, whether it ran or not.
    virtual void Load(const QString& aURL, TOnLoadEnd aOnLoadEnd = {},
                      TFrameCondition aIsExpectedFrame = {}) = 0;
    // Stops the current load; a load that is stopped never reports its end.
    virtual void Stop() = 0;
    // Runs aScript in the main frame; aOnResult gets the script's value.
    virtual void ExecuteJavaScript(const QString& aScript, TScriptResult aOnResult = {}) = 0;
    // Asks for the main frame's source; aVisitor gets it later.
    virtual void GetMainFrameSource(TSourceVisitor aVisitor) = 0;
};

// The one-shot load-end rule of a wrapper: the callback and condition of the last Load, called at
// most once. Guarded by its own lock, so a browser may report on any thread.
class TLoadEndHandler {
public:
    // Stores the callback and condition, replacing earlier ones.
    void Arm(TOnLoadEnd aOnLoadEnd, TFrameCondition aIsExpectedFrame);
    void Disarm();
    // A load end: a frame that is not the main frame is ignored; otherwise, when a callback is
    // stored and the condition (if any) accepts the frame, both are cleared and the callback called.
    void LoadEnd(qint32 aHttpStatusCode, const TBrowserFrame& aFrame);

private:
    std::mutex fMutex;
    TOnLoadEnd fOnLoadEnd;
    TFrameCondition fIsExpectedFrame;
};

// The condition of the workers: the main frame only.
bool IsMainFrame(const TBrowserFrame& aFrame);
