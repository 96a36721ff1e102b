/*
 * Builds the map and timeline pages of the preview pane and the two windows that fill them.
 * Choosing one of these tabs embeds its window in the page for the current search. A timer
 * refreshes whichever of the two pages is shown, taking its next interval from the page's answer.
 * The map command opens the same map window on its own.
 */
#include "uMainPreviews.h"

#include "uDataFolder.h"
#include "uPreviewPane.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QVBoxLayout>

namespace {
// Each page gets an empty margin-free vertical layout that the embedded window fills.
QWidget* NewPage(const QString& aName, QWidget* aParent) {
    auto* page = new QWidget(aParent);
    page->setObjectName(aName);
    // The window it shows clips to the page rather than widening the preview: the splitter stays
    // where the user left it, and the results beside it keep their columns.
    page->setMinimumSize(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}
} // namespace

TMainPreviews::TMainPreviews(TPreviewPane& aPreview, const QString& aMapsFolder, THost aHost,
                             QWidget* aWindow)
    : QObject(aWindow)
    , fPreview(aPreview)
    , fHost(std::move(aHost)) {
    // Both windows take the main window as parent, so the pages only host them while they are
    // shown.
    fFormMap = new TformMap(aMapsFolder, aWindow);
    fFormTimeline = new TformTimeline(aWindow);
    tsMapPreview = NewPage(QStringLiteral("tsMapPreview"), &aPreview);
    tsTimelinePreview = NewPage(QStringLiteral("tsTimelinePreview"), &aPreview);
    aPreview.AddPage(tsMapPreview, QStringLiteral("Map Preview"));
    aPreview.AddPage(tsTimelinePreview, QStringLiteral("Timeline Preview"));
    connect(&aPreview, &QTabWidget::currentChanged, this, &TMainPreviews::PreviewPageChanged);

    actMap = new QAction(aWindow->style()->standardIcon(QStyle::SP_DirHomeIcon),
                         QStringLiteral("Select locations by map"), aWindow);
    actMap->setObjectName(QStringLiteral("actMap"));
    connect(actMap, &QAction::triggered, this, &TMainPreviews::actMapExecute);

    // The timer runs from construction, but it does nothing until one of the two pages is current.
    fTimerRefreshPreviews.setInterval(kFirstRefreshMs);
    connect(&fTimerRefreshPreviews, &QTimer::timeout, this, &TMainPreviews::timerRefreshPreviewsTimer);
    fTimerRefreshPreviews.start();
}

TMainPreviews::~TMainPreviews() {
    fTimerRefreshPreviews.stop();
}

// The folder beside the program is used only when a programs folder is given and its "maps"
// subfolder exists.
QString TMainPreviews::MapsFolder(const QString& aProgramsFolder) {
    const QString besideProgram = QDir(aProgramsFolder).filePath(QStringLiteral("maps"));
    if (!aProgramsFolder.isEmpty() && QFileInfo(besideProgram).isDir()) {
        return besideProgram;
    }
    return InstalledTemplatesFolder() + QStringLiteral("maps");
}

void TMainPreviews::PreviewPageChanged(int aIndex) {
    // The windows and pages are guarded pointers that may already be gone, so a page change that
    // comes late does nothing.
    if (!fFormMap || !fFormTimeline || !tsMapPreview || !tsTimelinePreview) {
        return;
    }
    // A window opened on its own by the map command is closed before the same window is embedded
    // again.
    for (QDialog* form : {static_cast<QDialog*>(fFormMap), static_cast<QDialog*>(fFormTimeline)}) {
        if (form->isWindow() && form->isVisible()) {
            form->close();
        }
    }
    QWidget* page = fPreview.widget(aIndex);
    // The splitter stays where the user left it: the map and the timeline fit the page they get.
    if (page != nullptr && page == tsMapPreview) {
        fFormMap->Execute(TMapMode::Results, fHost.CurrentSearch(), tsMapPreview);
    } else if (page != nullptr && page == tsTimelinePreview) {
        fFormTimeline->Execute(fHost.CurrentSearch(), tsTimelinePreview);
    }
}

void TMainPreviews::timerRefreshPreviewsTimer() {
    if (fHost.Exitting() || !fFormMap || !fFormTimeline) {
        return;
    }
    // A next of -1 means neither page is shown, so the interval is left as it was.
    int next = -1;
    if (fPreview.currentWidget() == tsMapPreview) {
        next = fFormMap->RefreshResults();
    } else if (fPreview.currentWidget() == tsTimelinePreview) {
        next = fFormTimeline->RefreshResults(2);
    }
    // An answer of 200 ms is raised to kFastestRefreshMs, so the interval becomes 1000.
    if (next >= 0) {
        fTimerRefreshPreviews.setInterval(std::max(next, kFastestRefreshMs));
    }
}

// With no parent page given, the map opens as a window of its own rather than inside the preview
// tab.
void TMainPreviews::actMapExecute() {
    if (const auto search = fHost.CurrentSearch(); search && fFormMap) {
        fFormMap->Execute(TMapMode::Results, search, nullptr);
    }
}
