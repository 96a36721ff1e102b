/*
 * Keeps the main window's passing balloons and takes each one down later through a named call on
 * the synchroniser's queue. The fast balloon is one at a time: ShowFastBaloonHint first follows
 * its control, then makes the balloon at AnchorPoint and queues its removal with its id. The event
 * filter moves that balloon while its control or window moves. New-options balloons may stand side
 * by side in a map keyed by id, each removed by its own queued call. One counter, fNextId, hands
 * out the ids of both kinds, so no id is used twice.
 */
#include "uFastBaloonHints.h"

#include "uSynchronizator.h"

#include <QEvent>

namespace {

const QString kShowFastBaloonHint = QStringLiteral("TformMain.ShowFastBaloonHint");
const QString kShowNewOptionsBalloon = QStringLiteral("TformMain.ShowNewOptionsBalloon");
const QString kChooseLocations = QStringLiteral("Choose some locations to search in...");
const QString kChooseCategories = QStringLiteral("And then choose the categories to be searched...");
const QString kMoreOptions = QStringLiteral("More options are available...");
// The start hints' stem stands this far above the panel's top edge.
constexpr int kHintAbovePanel = 20;

} // namespace

TFastBaloonHints::TFastBaloonHints(QObject* aParent)
    : QObject(aParent) {}

TFastBaloonHints::~TFastBaloonHints() = default;

void TFastBaloonHints::ShowFastBaloonHint(QWidget* aControl, const QString& aHint, int aVerticalOffset,
                                          int aHorizontalOffset, int aDuration) {
    if (aControl == nullptr) {
        return;
    }
    // The same text already up keeps its balloon and its removal time. A different text replaces
    // it at once.
    if (fFastBaloonHintHandle != nullptr) {
        if (fFastBaloonHintHandle->Hint() == aHint) {
            return;
        }
        fFastBaloonHintHandle.reset();
    }
    // FollowControl must run before AnchorPoint, which reads fAnchor and fAnchorOffset.
    FollowControl(aControl, QPoint(aHorizontalOffset, aVerticalOffset));
    fFastBaloonHintHandle = std::make_unique<TBaloonHintHandle>(
        ShowBaloonHint(AnchorPoint(), aControl, QString(), TTI_INFO, aHint), aHint);
    fFastBaloonHintId = ++fNextId;
    // The queued removal names its balloon, so it never takes down a newer one.
    const QPointer<TFastBaloonHints> self(this);
    Synch().SynchronizeNonBlockingPushToBack(
        kShowFastBaloonHint,
        [self](const QString& aParams) {
            // The id travels as text. For example, balloon 3 is replaced by balloon 4, and then
            // the removal for "3" runs: fFastBaloonHintId is 4, so balloon 4 stays. The QPointer
            // makes a call that runs after this object is gone do nothing.
            if (self != nullptr && self->fFastBaloonHintHandle != nullptr &&
                QString::number(self->fFastBaloonHintId) == aParams) {
                self->fFastBaloonHintHandle.reset();
            }
        },
        QString::number(fFastBaloonHintId), aDuration);
}

QPoint TFastBaloonHints::AnchorPoint() const {
    // For example, with a control 100 wide and an offset of (0, 30), the local point (50, 30) is
    // mapped to the screen.
    return fAnchor->mapToGlobal(QPoint(fAnchor->width() / 2 + fAnchorOffset.x(), fAnchorOffset.y()));
}

void TFastBaloonHints::FollowControl(QWidget* aControl, const QPoint& aOffset) {
    // The old control and its window no longer move the balloon. Removing the filter before
    // installing it again means a control that is followed twice still has the filter only once.
    for (QWidget* watched : {fAnchor.data(), fAnchorWindow.data()}) {
        if (watched != nullptr) {
            watched->removeEventFilter(this);
        }
    }
    fAnchor = aControl;
    fAnchorWindow = aControl->window();
    // Across the control from its centre; down from its top edge, where the spot stays when the
    // control grows (a section that opens, say).
    fAnchorOffset = QPoint(aOffset.x(), aControl->height() / 2 + aOffset.y());
    fAnchor->installEventFilter(this);
    fAnchorWindow->installEventFilter(this);
}

bool TFastBaloonHints::eventFilter(QObject* aWatched, QEvent* aEvent) {
    const QEvent::Type type = aEvent->type();
    // Only size, place and show events of the followed widgets, and only while a fast balloon with
    // a handle is up, move it.
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && fAnchor != nullptr &&
        (aWatched == fAnchor || aWatched == fAnchorWindow) && fFastBaloonHintHandle != nullptr &&
        fFastBaloonHintHandle->Handle() != nullptr) {
        fFastBaloonHintHandle->Handle()->TrackPosition(AnchorPoint());
    }
    return QObject::eventFilter(aWatched, aEvent);
}

void TFastBaloonHints::RemoveFastBaloonHint() {
    fFastBaloonHintHandle.reset();
}

void TFastBaloonHints::ShowStartHints(bool aForce, const TStartHintsState& aState, QWidget* aLocationsPanel,
                                      QWidget* aCategoriesPanel) {
    // Any one of these states stops the hints, and no balloon already up is touched.
    if (aState.LoadingSearch || aState.NewsPageShowing || (aState.Showing && !aForce) ||
        aState.CriteriaHidden || !aState.HasSearch) {
        return;
    }
    if (!aState.HasLocations) {
        // With FollowControl adding half the height back, -(h/2 + 20) leaves the stem 20 px above
        // the panel's top edge. A null panel is passed through, and ShowFastBaloonHint then
        // returns without doing anything.
        ShowFastBaloonHint(
            aLocationsPanel, kChooseLocations,
            -(aLocationsPanel != nullptr ? aLocationsPanel->height() / 2 + kHintAbovePanel : 0), 0,
            fStartHintDuration);
    } else if (!aState.HasCategories) {
        ShowFastBaloonHint(
            aCategoriesPanel, kChooseCategories,
            -(aCategoriesPanel != nullptr ? aCategoriesPanel->height() / 2 + kHintAbovePanel : 0), 0,
            fStartHintDuration);
    } else {
        // Locations and categories are both chosen, so the guidance is over.
        RemoveFastBaloonHint();
    }
}

void TFastBaloonHints::ShowNewOptionsBalloon(QWidget* aMoreOptionsPanel) {
    if (aMoreOptionsPanel == nullptr) {
        return;
    }
    const QPoint point =
        aMoreOptionsPanel->mapToGlobal(QPoint(aMoreOptionsPanel->width() / 2, -kHintAbovePanel));
    // Ids only grow, so the map's last entry is always the newest balloon.
    const qint64 id = ++fNextId;
    fNewOptionsBalloons[id] = std::make_unique<TBaloonHintHandle>(
        ShowBaloonHint(point, aMoreOptionsPanel, QString(), TTI_INFO, kMoreOptions), kMoreOptions);
    const QPointer<TFastBaloonHints> self(this);
    Synch().SynchronizeNonBlockingPushToBack(
        kShowNewOptionsBalloon,
        [self](const QString& aParams) {
            if (self != nullptr) {
                // A balloon is erased by the id parsed back from the text. An id that is already
                // gone erases nothing.
                self->fNewOptionsBalloons.erase(aParams.toLongLong());
            }
        },
        QString::number(id), fNewOptionsDuration);
}

TBalloonTip* TFastBaloonHints::LastNewOptionsBalloon() const {
    return fNewOptionsBalloons.empty() ? nullptr : fNewOptionsBalloons.rbegin()->second->Handle();
}
