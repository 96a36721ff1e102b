/*
 * Supplies two pieces for the details panel: a read-only line edit whose size hints grow to fit
 * its whole value, and a layout that wraps its items into rows. TDetailsBox measures text with its
 * font metrics and margins, lets the current style add the frame, and asks for new geometry
 * whenever its text changes. TWrappingRowLayout keeps its items in fItems and sends both measuring
 * (heightForWidth) and placing (setGeometry) through Arrange. Because both go through the same
 * Arrange, the height it reports for a width matches the rows it later builds at that width.
 */
#include "uDetailsPanel.h"

#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <algorithm>

namespace {
// The blank a line edit keeps on either side of its text, and the cursor's width after it.
constexpr int kTextMargin = 2;
constexpr int kCursorWidth = 1;

// The horizontal stretch of the widget an item holds. Spacers and nested layouts have no widget,
// so they count as 0 and never take extra room.
int Stretch(const QLayoutItem& aItem) {
    const QWidget* widget = aItem.widget();
    return widget != nullptr ? widget->sizePolicy().horizontalStretch() : 0;
}
} // namespace

// ---- TDetailsBox

TDetailsBox::TDetailsBox(const QString& aLeast, QWidget* aParent)
    : QLineEdit(aParent)
    , fLeast(aLeast) {
    setReadOnly(true);
    // A new value may need another width.
    connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
}

int TDetailsBox::WidthFor(const QString& aText) const {
    const QFontMetrics metrics = fontMetrics();
    // Glyphs that reach past their advance (italic ends, say) need their overhang too.
    const int bearings = std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
    const QMargins text = textMargins();
    const QMargins contents = contentsMargins();
    // For example, an advance of 100 px, no negative bearings and zero text and contents margins
    // give 100 + 1 + 0 + 4 = 105, before the style adds its frame.
    const int inner = metrics.horizontalAdvance(aText) + kCursorWidth + bearings + 2 * kTextMargin +
                      text.left() + text.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    // initStyleOption fills the option with this box's own state, so sizeFromContents adds the
    // frame the current style really draws for it.
    initStyleOption(&option);
    return style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), this)
        .width();
}

// Taking the wider of the current text and fLeast keeps an empty or short value from shrinking the
// box below the width of aLeast.
QSize TDetailsBox::sizeHint() const {
    return {std::max(WidthFor(text()), WidthFor(fLeast)), QLineEdit::sizeHint().height()};
}

// The minimum width equals the preferred one, so a layout cannot squeeze the box below its value;
// only the height falls back to QLineEdit's.
QSize TDetailsBox::minimumSizeHint() const {
    return {sizeHint().width(), QLineEdit::minimumSizeHint().height()};
}

// ---- TWrappingRowLayout

TWrappingRowLayout::TWrappingRowLayout(QWidget* aParent)
    : QLayout(aParent) {}

// Items handed to addItem belong to the layout. takeAt removes them one by one, so fItems empties
// as the loop deletes them.
TWrappingRowLayout::~TWrappingRowLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void TWrappingRowLayout::addItem(QLayoutItem* aItem) {
    fItems.append(aItem);
}

int TWrappingRowLayout::count() const {
    return static_cast<int>(fItems.size());
}

// An out-of-range index gives nullptr, which QLayout's iteration and the destructor's loop use as
// the end.
QLayoutItem* TWrappingRowLayout::itemAt(int aIndex) const {
    return aIndex >= 0 && aIndex < fItems.size() ? fItems.at(aIndex) : nullptr;
}

QLayoutItem* TWrappingRowLayout::takeAt(int aIndex) {
    return aIndex >= 0 && aIndex < fItems.size() ? fItems.takeAt(aIndex) : nullptr;
}

// No direction is claimed as expanding; spare width is shared only inside Arrange, by stretch.
Qt::Orientations TWrappingRowLayout::expandingDirections() const {
    return {};
}

bool TWrappingRowLayout::hasHeightForWidth() const {
    return true;
}

// A dry run of Arrange at aWidth with a zero-height rectangle; with aPlace false, no item is
// moved.
int TWrappingRowLayout::heightForWidth(int aWidth) const {
    return Arrange(QRect(0, 0, aWidth, 0), false);
}

// For example, visible widths 120, 90 and 60 with spacing 6 give 120 + 90 + 60 + 2 * 6 = 282, plus
// the left and right margins.
QSize TWrappingRowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : fItems) {
        if (!item->isEmpty()) {
            width += item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
            ++shown;
        }
    }
    const QMargins margins = contentsMargins();
    return {width + std::max(0, shown - 1) * spacing() + margins.left() + margins.right(),
            height + margins.top() + margins.bottom()};
}

// Using the widest single minimum means one item per row still fits. The height counts one row
// only; the real height comes from heightForWidth.
QSize TWrappingRowLayout::minimumSize() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : fItems) {
        if (!item->isEmpty()) {
            width = std::max(width, item->minimumSize().width());
            height = std::max(height, item->sizeHint().height());
        }
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void TWrappingRowLayout::setGeometry(const QRect& aRect) {
    QLayout::setGeometry(aRect);
    Arrange(aRect, true);
}

int TWrappingRowLayout::Arrange(const QRect& aRect, bool aPlace) const {
    const QRect area = aRect.marginsRemoved(contentsMargins());
    // Taking the max with 0 keeps a negative spacing from pulling items over each other.
    const int gap = std::max(0, spacing());
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : fItems) {
        if (!item->isEmpty()) {
            shown.append(item);
        }
    }
    int top = area.top();
    qsizetype first = 0;
    while (first < shown.size()) {
        // The row: as many items as fit at their preferred widths, one at least.
        int used = shown.at(first)->sizeHint().width();
        qsizetype end = first + 1;
        // Example: a row 300 wide, gap 6, widths 120, 90, 100. 120 + 6 + 90 = 216 fits, but 216 +
        // 6 + 100 = 322 does not, so the row holds two items and the third starts the next row.
        while (end < shown.size() && used + gap + shown.at(end)->sizeHint().width() <= area.width()) {
            used += gap + shown.at(end)->sizeHint().width();
            ++end;
        }
        int rowHeight = 0;
        int stretches = 0;
        for (qsizetype i = first; i < end; ++i) {
            rowHeight = std::max(rowHeight, shown.at(i)->sizeHint().height());
            stretches += Stretch(*shown.at(i));
        }
        if (aPlace) {
            int extra = std::max(0, area.width() - used);
            int left = area.left();
            for (qsizetype i = first; i < end; ++i) {
                QLayoutItem* item = shown.at(i);
                int width = item->sizeHint().width();
                if (stretches > 0 && Stretch(*item) > 0) {
                    // Continuing the example, extra is 300 - 216 = 84. With stretches 1 and 1 the
                    // first item gets 84 * 1 / 2 = 42, leaving extra 42 and stretches 1, so the
                    // last stretched item takes the whole remainder of the integer division.
                    const int share = extra * Stretch(*item) / stretches;
                    width += share;
                    extra -= share;
                    stretches -= Stretch(*item);
                }
                // An item wider than the row alone is narrowed to it.
                width = std::min(width, area.right() + 1 - left);
                // Every item gets the row's tallest preferred height, so the items of a row line
                // up top and bottom.
                item->setGeometry(QRect(left, top, std::max(0, width), rowHeight));
                left += width + gap;
            }
        }
        // Each row adds one trailing gap; the last one is taken off when the height is returned.
        top += rowHeight + gap;
        first = end;
    }
    // Two rows of heights 24 and 30 with gap 6 leave top at area.top() + 66, so taken is 60. With
    // no visible items it is 0.
    const int taken = shown.isEmpty() ? 0 : top - gap - area.top();
    const QMargins margins = contentsMargins();
    return taken + margins.top() + margins.bottom();
}
