// A read-only box of the preview's details panel that asks for the room its value needs, so a
// layout with that room shows the whole value (an e-mail address, a phone number) rather than its
// tail.
#pragma once

#include <QLineEdit>

class TDetailsBox : public QLineEdit {
public:
    // aLeast: a text the box is at least as wide as, also while it is empty.
    explicit TDetailsBox(const QString& aLeast, QWidget* aParent = nullptr);

    // The width the box needs to show aText whole, its frame and margins included.
    int WidthFor(const QString& aText) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString fLeast;
};
