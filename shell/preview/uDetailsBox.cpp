#include "uDetailsBox.h"

#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace {
// The blank a line edit keeps on either side of its text, and the cursor's width after it.
constexpr int kTextMargin = 2;
constexpr int kCursorWidth = 1;
} // namespace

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
    const int inner = metrics.horizontalAdvance(aText) + kCursorWidth + bearings + 2 * kTextMargin +
                      text.left() + text.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, metrics.height()), this)
        .width();
}

QSize TDetailsBox::sizeHint() const {
    return {std::max(WidthFor(text()), WidthFor(fLeast)), QLineEdit::sizeHint().height()};
}

QSize TDetailsBox::minimumSizeHint() const {
    return {sizeHint().width(), QLineEdit::minimumSizeHint().height()};
}
