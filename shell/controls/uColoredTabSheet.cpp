/*
 * A page that fills its whole area with its own colour, and paints as a plain widget while that
 * colour is the button face.
 */
#include "uColoredTabSheet.h"

#include <QPainter>

TColoredTabSheet::TColoredTabSheet(QWidget* aParent)
    : QWidget(aParent) {}

void TColoredTabSheet::SetColor(TColor aColor) {
    if (aColor != fColor) {
        fColor = aColor;
        update();
    }
}

void TColoredTabSheet::paintEvent(QPaintEvent* aEvent) {
    if (fColor == cBtnFace) {
        QWidget::paintEvent(aEvent);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), ColorToQColor(fColor));
}
