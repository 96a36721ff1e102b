// The thumbnail grid of the results (rkvThumbnailedResults): one cell per row of the results model,
// cells spread evenly over the width, several selectable, highlighted under the mouse. Its delegate
// paints a cell: frame and background, the thumbnail (or the loading animation, or the no-image
// picture), the favourite and replied marks and the title.
#pragma once

#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QStyledItemDelegate>

class TThumbnailLoader;
class TViewHelper;

class TThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // aView is the grid; the helper and the loader outlive the delegate.
    TThumbnailDelegate(QListView& aView, const TViewHelper& aViewHelper, TThumbnailLoader& aLoader);

    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
               const QModelIndex& aIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
    // The cell's hint is the result's title.
    bool helpEvent(QHelpEvent* aEvent, QAbstractItemView* aView, const QStyleOptionViewItem& aOption,
                   const QModelIndex& aIndex) override;

private:
    struct TCachedPicture {
        QByteArray Jpeg;
        QPixmap Picture;
    };
    // The thumbnail of aJpeg, decoded once per entry and picture.
    QPixmap Thumbnail(const void* aEntry, const QByteArray& aJpeg) const;
    // Asks for a repaint of the grid in 20 ms, unless one is asked for already.
    void QueueLoadingRepaint() const;

    QListView& fView;
    const TViewHelper& fViewHelper;
    TThumbnailLoader& fLoader;
    mutable QCache<const void*, TCachedPicture> fPictures;
};

class TThumbnailsView : public QListView {
    Q_OBJECT
public:
    // The smallest cell; cells grow to share the width evenly.
    static constexpr int cCellWidth = 150;
    static constexpr int cCellHeight = 160;

    explicit TThumbnailsView(QWidget* aParent = nullptr);

signals:
    void DoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void AdjustCells();
};
