/*
 * Paints the results as a wrapping grid of fixed-height cells and keeps the cell width filling the
 * viewport. TThumbnailsView sets up the list view as a grid and recomputes the grid size on each
 * resize. TThumbnailDelegate paints each cell by asking the results model for the row's entry,
 * TViewHelper for the background and frame, and the loader whether the picture is ready. Decoded
 * thumbnails are cached per entry, and a cell still loading queues a delayed repaint so the
 * loading animation advances.
 */
#include "uThumbnailsView.h"

#include "uResultsModel.h"
#include "uResultsPictures.h"
#include "uSearch.h"
#include "uSynchronizator.h"
#include "uThumbnailLoader.h"
#include "uViewHelper.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>

namespace {

constexpr int kPictureTop = 10;
constexpr int kTitleHeight = 16;
constexpr int kLoadingRepaintMs = 20;
// Capacity of the delegate's decoded-picture cache; each insert costs 1, so up to 400 pictures are
// kept before the least recently used are dropped.
constexpr int kCachedPictures = 400;
// The grid's selection colour, $FF9933.
const QColor kSelectionColor(0x33, 0x99, 0xFF);

} // namespace

// ---- TThumbnailDelegate

TThumbnailDelegate::TThumbnailDelegate(QListView& aView, const TViewHelper& aViewHelper,
                                       TThumbnailLoader& aLoader)
    : QStyledItemDelegate(&aView)
    , fView(aView)
    , fViewHelper(aViewHelper)
    , fLoader(aLoader)
    , fPictures(kCachedPictures) {}

// Cells are as large as the grid the view currently uses, which AdjustCells widens; the fixed
// minimum is only a fallback while no valid grid size is set.
QSize TThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return fView.gridSize().isValid() ? fView.gridSize()
                                      : QSize(TThumbnailsView::cCellWidth, TThumbnailsView::cCellHeight);
}

QPixmap TThumbnailDelegate::Thumbnail(const void* aEntry, const QByteArray& aJpeg) const {
    // A hit needs both the same entry and the same JPEG bytes, so a key whose bytes differ is
    // decoded again rather than showing the old picture.
    if (const TCachedPicture* cached = fPictures.object(aEntry); cached != nullptr && cached->Jpeg == aJpeg) {
        return cached->Picture;
    }
    QPixmap picture;
    // A failed decode leaves a null pixmap, which is cached like any other and makes paint draw no
    // picture.
    picture.loadFromData(aJpeg, "JPG");
    fPictures.insert(aEntry, new TCachedPicture{aJpeg, picture});
    return picture;
}

void TThumbnailDelegate::QueueLoadingRepaint() const {
    // The repaint runs later, so the viewport is held by QPointer and the update is skipped if the
    // viewport is destroyed before then.
    QPointer<QWidget> viewport = fView.viewport();
    Synch().SynchronizeNonBlocking(
        QStringLiteral("rkvThumbnailedResults.Repaint"),
        [viewport](const QString&) {
            if (viewport) {
                viewport->update();
            }
        },
        QString(), kLoadingRepaintMs, false, false, false, false);
}

void TThumbnailDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                               const QModelIndex& aIndex) const {
    const auto* model = qobject_cast<const TResultsModel*>(aIndex.model());
    if (model == nullptr) {
        return;
    }
    const QRect rect = aOption.rect;
    const TCellState state{aOption.state.testFlag(QStyle::State_Selected),
                           aOption.state.testFlag(QStyle::State_MouseOver)};
    // All drawing happens inside the model's callback; a row without an entry leaves the cell
    // unpainted.
    model->WithEntry(aIndex.row(), [&](TSearch& aSearch, const IEntryPtr& aEntry) {
        if (!aEntry) {
            return;
        }
        // Saved and restored around the cell so pen and font changes do not carry into the next
        // cell painted.
        aPainter->save();
        aPainter->setPen(Qt::black);
        fViewHelper.ThumbnailPaintBasic(*aPainter, rect, state, *aEntry);

        QPixmap picture;
        // The loader decides what the cell shows; only the Loading case schedules another repaint,
        // so the animation stops advancing once no painted cell is loading.
        switch (fLoader.Request(aEntry)) {
        case TThumbnailLoader::TCellPicture::Picture:
            picture = Thumbnail(aEntry.get(), aEntry->GetResizedImage());
            break;
        case TThumbnailLoader::TCellPicture::Loading:
            picture = LoadingPicture(CurrentLoadingFrame());
            QueueLoadingRepaint();
            break;
        case TThumbnailLoader::TCellPicture::NoImage:
            picture = ResultsPicture(TResultsPicture::NoImage);
            break;
        }
        if (!picture.isNull()) {
            // Centred horizontally, 10 px below the top: a 120 px picture in a 156 px cell starts
            // 18 px from the left.
            aPainter->drawPixmap(rect.left() + (rect.width() - picture.width()) / 2, rect.top() + kPictureTop,
                                 picture);
        }

        const int mark = TResultsModel::EntryMark(aSearch, *aEntry);
        const QPixmap& favourite = ResultsPicture(TResultsPicture::Favourite32);
        if ((mark & TResultsModel::emFavourite) != 0) {
            aPainter->drawPixmap(rect.topLeft(), favourite);
        }
        if ((mark & TResultsModel::emReplied) != 0) {
            // The replied mark sits right of the favourite slot whether or not the favourite is
            // drawn, so it stays in one place.
            aPainter->drawPixmap(rect.left() + favourite.width(), rect.top(),
                                 ResultsPicture(TResultsPicture::Replied32));
        }

        // The title takes the bottom 16 px of the cell, on one line, cut with an ellipsis to the
        // cell width.
        const QRect titleRect(rect.left(), rect.top() + rect.height() - kTitleHeight, rect.width(),
                              kTitleHeight);
        aPainter->setPen(Qt::black);
        aPainter->setFont(aOption.font);
        const QString title =
            aOption.fontMetrics.elidedText(aEntry->GetName(), Qt::ElideRight, titleRect.width());
        aPainter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, title);
        aPainter->restore();
    });
}

bool TThumbnailDelegate::helpEvent(QHelpEvent* aEvent, QAbstractItemView* aView,
                                   const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) {
    const auto* model = qobject_cast<const TResultsModel*>(aIndex.model());
    // Only tooltip events with a results model are handled here; all others go to the base
    // delegate.
    if (aEvent == nullptr || aView == nullptr || model == nullptr || aEvent->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(aEvent, aView, aOption, aIndex);
    }
    const IEntryPtr entry = model->EntryAt(aIndex.row());
    if (!entry) {
        // A row with no entry hides any tip still shown and still reports the event as handled.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(aEvent->globalPos(), entry->GetName(), aView);
    return true;
}

// ---- TThumbnailsView

TThumbnailsView::TThumbnailsView(QWidget* aParent)
    : QListView(aParent) {
    setObjectName(QStringLiteral("rkvThumbnailedResults"));
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    setLayoutMode(QListView::Batched);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    // Hover on the viewport is what sets State_MouseOver, which paint passes on as the cell's hot
    // state.
    viewport()->setAttribute(Qt::WA_Hover);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, kSelectionColor);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
    setGridSize(QSize(cCellWidth, cCellHeight));
    // Starts hidden; showing it is left to the code that switches between the grid and the list,
    // such as TViewHelper::ToggleView.
    hide();
}

void TThumbnailsView::AdjustCells() {
    // The list wraps its rows within the largest viewport less room for the vertical scroll bar
    // (so that the bar coming and going does not move every cell), and a cell must end inside it.
    const int width = maximumViewportSize().width() -
                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()) - 1;
    // Example: viewport 800 px and scroll bar 17 px give width 782, 5 columns and cells 156 px
    // wide. A width below one cell still gives one column of the 150 px minimum.
    const int columns = std::max(1, width / cCellWidth);
    const QSize cell(std::max(cCellWidth, width / columns), cCellHeight);
    if (cell != gridSize()) {
        setGridSize(cell);
    }
}

void TThumbnailsView::resizeEvent(QResizeEvent* aEvent) {
    // The grid is updated before the base class handles the resize so its relayout uses the new
    // cell size.
    AdjustCells();
    QListView::resizeEvent(aEvent);
}

void TThumbnailsView::mouseDoubleClickEvent(QMouseEvent* aEvent) {
    // The base class runs first, so its handling of the click is finished before DoubleClicked,
    // which carries no cell, is emitted.
    QListView::mouseDoubleClickEvent(aEvent);
    emit DoubleClicked();
}
