// The main window's short-lived balloons: one "fast" balloon at a time that goes after a while, the
// start hints that guide a new user through locations and categories, and the notice of new options.
// Each balloon is removed by a named call on the UI-thread queue that knows which balloon it is for.
#pragma once

#include "uBaloonHint.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>

// What the start hints look at; the main window fills it.
struct TStartHintsState {
    bool LoadingSearch = false;   // a search is being loaded into the window
    bool NewsPageShowing = false; // the news page is up
    bool Showing = false;         // the window is being shown
    bool CriteriaHidden = false;  // the criteria pane is collapsed
    bool HasSearch = false;       // a tab (and so a current search) exists
    bool HasLocations = false;    // of the current search
    bool HasCategories = false;   // of the current search
};

class TFastBaloonHints : public QObject {
    Q_OBJECT
public:
    static constexpr int cStartHintDuration = 4000;
    static constexpr int cNewOptionsDuration = 2000;

    explicit TFastBaloonHints(QObject* aParent = nullptr);
    ~TFastBaloonHints() override;

    // Shows aHint (information icon, no title) with its stem at aControl's centre moved by the two
    // offsets, for aDuration ms; the stem stays there while the control or its window moves. The same text
    // already up: nothing happens; another text goes first.
    void ShowFastBaloonHint(QWidget* aControl, const QString& aHint, int aVerticalOffset,
                            int aHorizontalOffset, int aDuration);
    // Takes the fast balloon down, if one is up.
    void RemoveFastBaloonHint();
    // The fast balloon, or nullptr.
    TBaloonHintHandle* FastBaloonHintHandle() const { return fFastBaloonHintHandle.get(); }

    // Guides the user: no locations yet, a balloon over aLocationsPanel; locations but no categories,
    // one over aCategoriesPanel; both, no balloon. Nothing while a search is loading, the news page
    // shows, the window is being shown (unless aForce) or the criteria pane is collapsed.
    void ShowStartHints(bool aForce, const TStartHintsState& aState, QWidget* aLocationsPanel,
                        QWidget* aCategoriesPanel);

    // "More options are available..." above the centre of aMoreOptionsPanel's top edge, for 2000 ms.
    void ShowNewOptionsBalloon(QWidget* aMoreOptionsPanel);
    // How many new-options balloons are up.
    int NewOptionsBalloonCount() const { return static_cast<int>(fNewOptionsBalloons.size()); }
    // The newest new-options balloon, or nullptr.
    TBalloonTip* LastNewOptionsBalloon() const;

    // How long the start hints and the new-options balloon stay up, in ms (shortened by tests).
    void SetDurations(int aStartHint, int aNewOptions) {
        fStartHintDuration = aStartHint;
        fNewOptionsDuration = aNewOptions;
    }

protected:
    // Keeps the fast balloon's stem on its spot while its control or window moves or is resized.
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    // The fast balloon's spot on the screen, which keeps its place against its control's top edge and
    // its middle.
    QPoint AnchorPoint() const;
    void FollowControl(QWidget* aControl, const QPoint& aOffset);

    std::unique_ptr<TBaloonHintHandle> fFastBaloonHintHandle;
    // What the fast balloon points at. A window just shown is laid out and placed by the desktop
    // only after the balloon may have been made; the balloon follows.
    QPointer<QWidget> fAnchor;
    QPointer<QWidget> fAnchorWindow;
    QPoint fAnchorOffset; // from the control's middle across, from its top edge down
    qint64 fFastBaloonHintId = 0;
    std::map<qint64, std::unique_ptr<TBaloonHintHandle>> fNewOptionsBalloons;
    qint64 fNextId = 0;
    int fStartHintDuration = cStartHintDuration;
    int fNewOptionsDuration = cNewOptionsDuration;
};
