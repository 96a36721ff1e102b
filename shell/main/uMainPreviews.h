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
class QWidget;
class TPreviewPane;
class TSearch;

class TMainPreviews : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRefreshMs = 1000;
    // The page refreshes at most this often, however few results it shows.
    static constexpr int kFastestRefreshMs = 1000;

    struct THost {
        std::function<std::shared_ptr<TSearch>()> CurrentSearch;
        std::function<bool()> Exitting;
    };

    // Adds "Map Preview" and "Timeline Preview" to aPreview.
    TMainPreviews(TPreviewPane& aPreview, const QString& aMapsFolder, THost aHost, QWidget* aWindow);
    ~TMainPreviews() override;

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
    THost fHost;
    // The windows go with the pages that hold them, which may go before this object.
    QPointer<TformMap> fFormMap;
    QPointer<TformTimeline> fFormTimeline;
    QTimer fTimerRefreshPreviews;
};
