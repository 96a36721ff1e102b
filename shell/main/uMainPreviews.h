// The map and timeline pages of the main window's preview: the two windows shown inside their tabs
// when a tab is chosen, the timer that refreshes the page shown, and "Select locations by map",
// which opens the map as a window of its own. UI thread only.
#pragma once

#include "fMap.h"
#include "fTimeline.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QSplitter;
class QWidget;
class TPreviewPane;
class TSearch;

class TMainPreviews : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRefreshMs = 1000;
    // The page refreshes at most this often, however few results it shows.
    static constexpr int kFastestRefreshMs = 1000;
    static constexpr int kMapPageHeight = 357;
    static constexpr int kMapPageWidth = 600;

    struct THost {
        std::function<std::shared_ptr<TSearch>()> CurrentSearch;
        std::function<bool()> Exitting;
    };

    // Adds "Map Preview" and "Timeline Preview" to aPreview; aSplitter holds the results and the
    // preview, whose share grows so the map page is 357 pixels high (portrait) or, as far as it
    // can, 600 wide (landscape).
    TMainPreviews(TPreviewPane& aPreview, QSplitter* aSplitter, const QString& aMapsFolder, THost aHost,
                  QWidget* aWindow);
    ~TMainPreviews() override;

    void SetSplitter(QSplitter* aSplitter) { fSplitter = aSplitter; }
    // The maps beside the program, else beside the templates it ships with.
    static QString MapsFolder(const QString& aProgramsFolder);

    // The preview's page changed: the stand-alone windows close; the map or timeline page shows its
    // window inside the page for the current campaign.
    void PreviewPageChanged(int aIndex);
    // Refreshes the page shown and sets the next interval from its answer.
    void timerRefreshPreviewsTimer();
    void actMapExecute();

    TformMap& FormMap() const { return *fFormMap; }
    TformTimeline& FormTimeline() const { return *fFormTimeline; }
    QTimer& TimerRefreshPreviews() { return fTimerRefreshPreviews; }

    QPointer<QWidget> tsMapPreview;
    QPointer<QWidget> tsTimelinePreview;
    QAction* actMap = nullptr;

private:
    TPreviewPane& fPreview;
    QSplitter* fSplitter;
    THost fHost;
    // The windows go with the pages that hold them, which may go before this object.
    QPointer<TformMap> fFormMap;
    QPointer<TformTimeline> fFormTimeline;
    QTimer fTimerRefreshPreviews;
};
