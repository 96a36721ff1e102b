// The browser side of the hidden-browser workers: a wrapper over a Qt WebEngine page (a viewless
// page for the hidden workers, a view's page for the windows). The page belongs to the UI thread,
// so every operation is posted to the UI-thread call queue and every callback runs there; the
// caller's thread never touches the page and never waits for it.
#pragma once

#include "uChromiumWrapper.h"

#include <QMetaObject>
#include <memory>

class QWebEnginePage;

class TChromiumWrapper3 final : public IChromiumWrapper {
public:
    // Made on the UI thread. Becomes aBrowser's load-end handler, replacing any earlier wrapper of
    // it. With aThreadSafe a Load waits until the previous load has ended. A missing page raises
    // "Unsupported Chromium instance".
    TChromiumWrapper3(QWebEnginePage* aBrowser, bool aThreadSafe);
    ~TChromiumWrapper3() override;
    TChromiumWrapper3(const TChromiumWrapper3&) = delete;
    TChromiumWrapper3& operator=(const TChromiumWrapper3&) = delete;

    void Load(const QString& aURL, TOnLoadEnd aOnLoadEnd = {},
              TFrameCondition aIsExpectedFrame = {}) override;
    void Stop() override;
    void ExecuteJavaScript(const QString& aScript, TScriptResult aOnResult = {}) override;
    void GetMainFrameSource(TSourceVisitor aVisitor) override;

private:
    struct TState;
    // Runs aCall on the UI thread with the page, when the page is still there.
    void Post(const QString& aName, std::function<void(TState& aState, QWebEnginePage& aPage)> aCall);

    std::shared_ptr<TState> fState;
    QMetaObject::Connection fLoadingChanged;
};
