// A page of a tab widget with a background colour of its own; with the button-face colour it looks
// like any other page.
#pragma once

#include "uColorSettings.h"

#include <QWidget>

class TColoredTabSheet : public QWidget {
    Q_OBJECT
public:
    // The button face (system colour 15), the colour of an ordinary page.
    static constexpr TColor cBtnFace = kSystemColorFlag | 15;

    explicit TColoredTabSheet(QWidget* aParent = nullptr);

    TColor Color() const { return fColor; }
    // A different colour repaints the page.
    void SetColor(TColor aColor);

protected:
    void paintEvent(QPaintEvent* aEvent) override;

private:
    TColor fColor = cBtnFace;
};
