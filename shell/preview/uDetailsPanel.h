// The pieces of the preview's details panel: a read-only box that asks for the room its value
// needs, so a layout with that room shows the whole value (an e-mail address, a phone number)
// rather than its tail; and a layout that puts its items in one row while they fit, else in as
// many rows as they need.
#pragma once

#include <QLayout>
#include <QLineEdit>
#include <QList>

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

// Items at their preferred widths, left to right, wrapped into a new row where the next one would
// not fit; in each row the room left goes to the items by their widgets' horizontal stretch. An
// item wider than the whole row gets a row of its own and is narrowed to it. Hidden items take no
// room.
class TWrappingRowLayout : public QLayout {
public:
    explicit TWrappingRowLayout(QWidget* aParent = nullptr);
    ~TWrappingRowLayout() override;
    TWrappingRowLayout(const TWrappingRowLayout&) = delete;
    TWrappingRowLayout& operator=(const TWrappingRowLayout&) = delete;

    void addItem(QLayoutItem* aItem) override;
    int count() const override;
    QLayoutItem* itemAt(int aIndex) const override;
    QLayoutItem* takeAt(int aIndex) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int aWidth) const override;
    // All items in one row.
    QSize sizeHint() const override;
    // As narrow as the widest item, as high as one row.
    QSize minimumSize() const override;
    void setGeometry(const QRect& aRect) override;

private:
    // Lays the items out in aRect (or only measures, with aPlace false); the height they take.
    int Arrange(const QRect& aRect, bool aPlace) const;

    QList<QLayoutItem*> fItems;
};
