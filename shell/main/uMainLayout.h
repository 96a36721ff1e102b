// The main window's layout rules: the sizes the panes take at start and on an orientation change,
// the criteria splitter's limits, and the layout values kept in the settings scope. Pure
// arithmetic, so the rules are tested without a window.
#pragma once

#include <QSize>
#include <optional>

// The criteria pane is never narrower than this.
inline constexpr int kMinCriteriaPanelWidth = 317;
// The pane header is this much narrower than the pane.
inline constexpr int kCriteriaHeaderInset = 27;

// The results group's size when no size is stored: half of what the screen leaves (integer halves).
int DefaultResultsSize(int aScreenSize, int aOtherPanesSize, int aFrameSize);
// The preview's size from the stored one: kept when positive and at most 0.9 of the main panel,
// else half the main panel (halves rounded to even).
int PreviewSizeFor(int aStoredSize, int aMainPanelSize);
// A new orientation keeps the preview's share: aPreviewAcross / aMainAcross of aMainAlong.
int ProportionalPreviewSize(int aPreviewAcross, int aMainAcross, int aMainAlong);
// Whether the criteria splitter accepts aNewWidth.
bool CriteriaWidthAccepted(int aNewWidth, bool aCollapsed);
// The stored column-3 width applies only when it is not narrower than the column is now.
std::optional<int> RestoredColumnWidth(std::optional<int> aStored, int aCurrent);

// The window's smallest size: what its contents need (aNeeded), but never more than the screen's
// free area (aAvailable).
QSize MinimumWindowSize(const QSize& aNeeded, const QSize& aAvailable);
// The window's size where nothing maximises it: 90 % of the screen's free area up to 1400 x 900,
// never below aMinimum.
QSize DefaultWindowSize(const QSize& aAvailable, const QSize& aMinimum);

// The layout values kept in the settings scope (written by the session's finish step).
struct TStoredLayout {
    std::optional<int> ResultsHeight; // gbResultsHeight
    std::optional<int> ResultsWidth;  // gbResultsWidth
    std::optional<int> Column3Width;  // lvResultsColumn3Width
};
TStoredLayout ReadStoredLayout();
