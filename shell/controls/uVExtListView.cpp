/*
 * Turns drags of a header divider into begin, track and end notifications for the list, and
 * resizes the column only once, when the drag ends. TVExtHeaderView takes a left press on an
 * interactive section's divider and records the start position and width. From then on it moves a
 * thin black frame, owned by the list, to where the new edge would be; presses anywhere else keep
 * QHeaderView's usual behaviour. Each step passes a THeaderNotification to
 * TVExtListView::HeaderNotify, which finds the column by caption and calls the matching virtual
 * method, which calls the owner's callback when one is set.
 */
#include "uVExtListView.h"

#include <QFrame>
#include <QMouseEvent>

namespace {
// The header item's text is read into a buffer of this many characters.
constexpr int kHeaderTextLength = 256;
} // namespace

TVExtListItem::TVExtListItem(const QString& aText, std::shared_ptr<void> aIntfData)
    : QStandardItem(aText)
    , fIntfData(std::move(aIntfData)) {}

QStandardItem* TVExtListItem::clone() const {
    // The copy takes the data, flags and companion object, not the children.
    return new TVExtListItem(*this);
}

TVExtHeaderView::TVExtHeaderView(TVExtListView& aList)
    : QHeaderView(Qt::Horizontal, &aList)
    , fList(aList) {
    setSectionsClickable(true);
    setObjectName(QStringLiteral("header"));
    // Parented to the list, not the header, so the line can reach down over the rows below the
    // header.
    fLine = new QFrame(&aList);
    fLine->setObjectName(QStringLiteral("resizeLine"));
    fLine->setFrameShape(QFrame::VLine);
    // With autoFillBackground the frame paints its Window colour, here black, over its whole area.
    fLine->setAutoFillBackground(true);
    QPalette dark = fLine->palette();
    dark.setColor(QPalette::Window, Qt::black);
    fLine->setPalette(dark);
    fLine->hide();
}

int TVExtHeaderView::SectionHandleAt(int aPosition) const {
    int visual = visualIndexAt(aPosition);
    if (visual == -1) {
        return -1;
    }
    const int logical = logicalIndex(visual);
    const int start = sectionViewportPosition(logical);
    // The distance on each side of a divider that still counts as the divider.
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    bool atLeft = aPosition < start + grip;
    bool atRight = aPosition > start + sectionSize(logical) - grip;
    // Swapped in right-to-left layout, so atLeft marks the divider at the section's start and
    // atRight the one at its end.
    if (isRightToLeft()) {
        std::swap(atLeft, atRight);
    }
    // Example: with a grip of 5 and a section spanning 100 to 180, position 103 resolves to the
    // previous visible section, 178 to this section, and 140 gives -1.
    if (atLeft) {
        // The divider at a section's start belongs to the visible section before it.
        while (visual > 0) {
            const int before = logicalIndex(--visual);
            if (!isSectionHidden(before)) {
                return before;
            }
        }
        return -1;
    }
    return atRight ? logical : -1;
}

void TVExtHeaderView::mousePressEvent(QMouseEvent* aEvent) {
    const int position = aEvent->position().toPoint().x();
    const int section = aEvent->button() == Qt::LeftButton ? SectionHandleAt(position) : -1;
    // Right presses, presses away from a divider, and dividers of non-interactive sections keep
    // the default header behaviour.
    if (section == -1 || sectionResizeMode(section) != QHeaderView::Interactive) {
        QHeaderView::mousePressEvent(aEvent);
        return;
    }
    // From here until the release, fTracked not being -1 sends moves and the release to the
    // tracking code.
    fTracked = section;
    fStartPosition = position;
    fStartWidth = sectionSize(section);
    fTrackWidth = fStartWidth;
    PlaceLine();
    fLine->show();
    fLine->raise();
    aEvent->accept();
    fList.HeaderNotify({THeaderNotifyCode::BeginTrack, section, fStartWidth});
}

void TVExtHeaderView::mouseMoveEvent(QMouseEvent* aEvent) {
    if (fTracked == -1) {
        QHeaderView::mouseMoveEvent(aEvent);
        return;
    }
    fTrackWidth = TrackWidthAt(aEvent->position().toPoint().x());
    PlaceLine();
    aEvent->accept();
    fList.HeaderNotify({THeaderNotifyCode::Track, fTracked, fTrackWidth});
}

void TVExtHeaderView::mouseReleaseEvent(QMouseEvent* aEvent) {
    if (fTracked == -1 || aEvent->button() != Qt::LeftButton) {
        QHeaderView::mouseReleaseEvent(aEvent);
        return;
    }
    const int section = fTracked;
    fTracked = -1;
    fLine->hide();
    // Recomputed from the release point, since the pointer may have moved after the last move
    // event.
    fTrackWidth = TrackWidthAt(aEvent->position().toPoint().x());
    // The one resize of the drag, so the list redraws once.
    resizeSection(section, fTrackWidth);
    aEvent->accept();
    // EndTrack carries the width read back from the header after the resize, not the tracked
    // width.
    fList.HeaderNotify({THeaderNotifyCode::EndTrack, section, sectionSize(section)});
}

int TVExtHeaderView::TrackWidthAt(int aPosition) const {
    const int moved = isRightToLeft() ? fStartPosition - aPosition : aPosition - fStartPosition;
    // Example: a start width of 80 at x 200 with the pointer at 150 gives 30, raised to the
    // minimum section size when that is larger.
    return std::max(minimumSectionSize(), fStartWidth + moved);
}

void TVExtHeaderView::PlaceLine() {
    // In right-to-left layout the section grows toward lower x, so the edge moves by the
    // difference between the current and tracked widths.
    const int edge = sectionViewportPosition(fTracked) +
                     (isRightToLeft() ? sectionSize(fTracked) - fTrackWidth : fTrackWidth);
    // Mapped into the list's coordinates, because the line is a child of the list.
    const int x = viewport()->mapTo(&fList, QPoint(edge, 0)).x();
    const int top = mapTo(&fList, QPoint(0, 0)).y();
    const int bottom = fList.viewport()->mapTo(&fList, QPoint(0, fList.viewport()->height())).y();
    // Two pixels wide around the edge, running from the header's top to the bottom of the list's
    // rows, and never shorter than the header.
    fLine->setGeometry(x - 1, top, 2, std::max(bottom - top, height()));
}

TVExtListView::TVExtListView(QWidget* aParent)
    : QTreeView(aParent) {
    // A report list: no tree decoration, whole rows selected.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    fHeader = new TVExtHeaderView(*this);
    setHeader(fHeader);
    // The last column is not stretched to fill the view, so its width is only what the header and
    // the user set.
    fHeader->setStretchLastSection(false);
}

void TVExtListView::HeaderNotify(const THeaderNotification& aNotification) {
    // A notification without a width passes -1 on to the handlers.
    const int width = aNotification.Width.value_or(-1);
    const QString text = ColumnCaption(aNotification.Item).left(kHeaderTextLength);
    int column = -1;
    // Example: when column 2 is notified and its caption matches, the column is 2. When Item is
    // out of range, its caption reads empty, so the first column with an empty caption is taken,
    // or -1 when there is none.
    if (aNotification.Item >= 0 && aNotification.Item < ColumnCount() &&
        ColumnCaption(aNotification.Item) == text) {
        column = aNotification.Item;
    } else {
        for (int i = 0; i < ColumnCount(); ++i) {
            if (ColumnCaption(i) == text) {
                column = i;
                break;
            }
        }
    }
    switch (aNotification.Code) {
    case THeaderNotifyCode::BeginTrack:
        DoBeginColumnResize(column, width);
        break;
    case THeaderNotifyCode::EndTrack:
        DoEndColumnResize(column, width);
        break;
    case THeaderNotifyCode::Track:
        DoColumnResize(column, width);
        break;
    }
}

int TVExtListView::ColumnCount() const {
    // Without a model the list has no columns, so captions read empty and lookups give -1.
    return model() != nullptr ? model()->columnCount(rootIndex()) : 0;
}

QString TVExtListView::ColumnCaption(int aColumn) const {
    if (aColumn < 0 || aColumn >= ColumnCount()) {
        return QString();
    }
    return model()->headerData(aColumn, Qt::Horizontal, Qt::DisplayRole).toString();
}

int TVExtListView::ColumnByCaption(const QString& aCaption) const {
    for (int i = 0; i < ColumnCount(); ++i) {
        if (ColumnCaption(i).compare(aCaption, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void TVExtListView::DoBeginColumnResize(int aColumnIndex, int aColumnWidth) {
    if (fBeginColumnResizeEvent) {
        fBeginColumnResizeEvent(this, aColumnIndex, aColumnWidth);
    }
}

void TVExtListView::DoEndColumnResize(int aColumnIndex, int aColumnWidth) {
    if (fEndColumnResizeEvent) {
        fEndColumnResizeEvent(this, aColumnIndex, aColumnWidth);
    }
}

void TVExtListView::DoColumnResize(int aColumnIndex, int aColumnWidth) {
    if (fColumnResizeEvent) {
        fColumnResizeEvent(this, aColumnIndex, aColumnWidth);
    }
}

int GetListViewColumnByCaption(const TVExtListView& aList, const QString& aCaption) {
    return aList.ColumnByCaption(aCaption);
}
