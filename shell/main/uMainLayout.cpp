/*
 * Works out the main window's pane and window sizes with plain arithmetic, and reads the stored
 * layout values from the settings scope.
 */
#include "uMainLayout.h"

#include "uSettings.h"

#include <QSettings>
#include <algorithm>
#include <cmath>

// Integer division truncates: a screen of 1000, other panes of 300 and a frame of 21 give 679 / 2
// = 339.
int DefaultResultsSize(int aScreenSize, int aOtherPanesSize, int aFrameSize) {
    return (aScreenSize - aOtherPanesSize - aFrameSize) / 2;
}

// With a panel of 800 the limit is 720: a stored 700 is kept, while 750 or 0 gives 400. nearbyint
// rounds 400.5 (panel 801) to 400.
int PreviewSizeFor(int aStoredSize, int aMainPanelSize) {
    if (aStoredSize > 0 && aStoredSize <= 0.9 * aMainPanelSize) {
        return aStoredSize;
    }
    return static_cast<int>(std::nearbyint(0.5 * aMainPanelSize));
}

// A preview of 300 across a 900 panel, turned onto 1200 along, becomes 400. A panel with no size
// across falls back to half.
int ProportionalPreviewSize(int aPreviewAcross, int aMainAcross, int aMainAlong) {
    if (aMainAcross <= 0) {
        return static_cast<int>(std::nearbyint(0.5 * aMainAlong));
    }
    return static_cast<int>(std::nearbyint(static_cast<double>(aPreviewAcross) / aMainAcross * aMainAlong));
}

bool CriteriaWidthAccepted(int aNewWidth, bool aCollapsed) {
    return !aCollapsed && aNewWidth >= kMinCriteriaPanelWidth;
}

std::optional<int> RestoredColumnWidth(std::optional<int> aStored, int aCurrent) {
    if (aStored && *aStored >= aCurrent) {
        return aStored;
    }
    return std::nullopt;
}

QSize MinimumWindowSize(const QSize& aNeeded, const QSize& aAvailable) {
    return aNeeded.boundedTo(aAvailable);
}

// A free area of 1920 x 1040 gives min(1400, 1728) x min(900, 936) = 1400 x 900, then grows to
// aMinimum if that is larger.
QSize DefaultWindowSize(const QSize& aAvailable, const QSize& aMinimum) {
    const QSize preferred(std::min(1400, aAvailable.width() * 9 / 10),
                          std::min(900, aAvailable.height() * 9 / 10));
    return preferred.expandedTo(aMinimum);
}

// A value counts only when its key exists and converts to an integer; anything else reads as no
// value.
TStoredLayout ReadStoredLayout() {
    const auto settings = OpenSettingsKey();
    const auto read = [&settings](const QString& aName) -> std::optional<int> {
        bool ok = false;
        const int value = settings->value(aName).toInt(&ok);
        return settings->contains(aName) && ok ? std::optional<int>(value) : std::nullopt;
    };
    return {read(QStringLiteral("gbResultsHeight")), read(QStringLiteral("gbResultsWidth")),
            read(QStringLiteral("lvResultsColumn3Width"))};
}
