// The half-transparent shadow behind the busy dialog: a borderless window over the screen's work
// area, painted with a small tile.
#pragma once

#include <QWidget>

class QLabel;

class TformShadow : public QWidget {
    Q_OBJECT
public:
    explicit TformShadow(QWidget* aParent = nullptr);

    // Covers the work area of the screen and shows the shadow.
    void Execute();
    // Closes the shadow when it is visible.
    void Finish();

    // Holds the tile; itself never shown.
    QLabel* Image1 = nullptr;

protected:
    void paintEvent(QPaintEvent* aEvent) override;
};
