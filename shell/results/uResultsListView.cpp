/*
 * Draws and runs the results list. TResultsListDelegate paints each cell. Column 0 shows the
 * check-mark and favourite or replied pictures. Every other column draws its text through
 * TCellTexts, a cache of single-line text layouts keyed by text and cell width, so repaints skip
 * shaping the text again. TResultsListView builds its columns from the column table and keeps each
 * width between its own copies of the limits. The caption column stretches over the room the
 * others leave, or stays at its minimum when there is too little. A click in the check area and a
 * key let go become signals instead of selection changes.
 */
#include "uResultsListView.h"

#include "uColorSettings.h"
#include "uResultsColumns.h"
#include "uResultsModel.h"
#include "uResultsPictures.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <array>

namespace {

// The list's background, $FAF9F5.
const QColor kListBackground(0xF5, 0xF9, 0xFA);
// Where column 0's pictures sit: the check mark over the check-mark area, the mark right of it.
constexpr int kCheckImageLeft = 3;
// Offsets in pixels from the left edge of the column-0 cell: the mark picture, then the cell's own
// text past both pictures.
constexpr int kMarkImageLeft = 21;
constexpr int kColumn0TextLeft = 38;

} // namespace

// ---- TCellTexts

TCellTexts::TLine TCellTexts::LayOut(const QString& aText) const {
    // One line as QPainter::drawText lays out a single line: not wrapped, trailing spaces kept.
    auto layout = std::make_shared<QTextLayout>(aText, fFont);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    // Keeps the shaped glyphs after the layout ends, for every later draw.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // A width of 0 under ManualWrap still takes the whole text as one line; the position puts its
    // top left at the origin for the offsets worked out in Draw.
    line.setLineWidth(0);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    // drawText centres and clips by the line's unrounded height and its natural width.
    return {std::move(layout), line.horizontalAdvance(), line.naturalTextWidth(),
            line.ascent() + line.descent()};
}

void TCellTexts::Draw(QPainter& aPainter, const QRect& aRect, Qt::Alignment aAlignment, const QString& aText,
                      const QFontMetrics& aMetrics, Qt::TextElideMode aElideMode) {
    // The uncached path: elides the text to the cell and lets QPainter lay it out on every call.
    const auto drawText = [&] {
        aPainter.drawText(aRect, static_cast<int>(aAlignment) | Qt::TextSingleLine,
                          aMetrics.elidedText(aText, aElideMode, aRect.width()));
    };
    const Qt::LayoutDirection direction = aPainter.layoutDirection();
    // Right-to-left painting is never cached.
    if (direction == Qt::RightToLeft) {
        drawText();
        return;
    }
    // A font compares equal whatever resolution it was made for.
    const int dpi = aPainter.device() != nullptr ? aPainter.device()->logicalDpiY() : 0;
    // Font, resolution, direction and elide mode are shared by every cached entry, since the key
    // holds only text and width; a change in any of them empties the whole cache.
    if (aPainter.font() != fFont || dpi != fDpi || direction != fDirection || aElideMode != fElideMode) {
        fTexts.clear();
        fFont = aPainter.font();
        fDpi = dpi;
        fDirection = direction;
        fElideMode = aElideMode;
    }
    TKey key{aText, aRect.width()};
    auto found = fTexts.constFind(key);
    if (found == fTexts.constEnd()) {
        // When the cache is full it is emptied as a whole rather than dropping single entries.
        if (fTexts.size() >= cMaxTexts) {
            fTexts.clear();
        }
        static const QString kBreaks = QStringLiteral("\n\r\t") + QChar(QChar::LineSeparator) +
                                       QChar(QChar::ParagraphSeparator) + QChar(0x9C);
        TLine line;
        // Texts with breaks or tabs, and right-to-left text under automatic direction, store a
        // TLine with no layout. Later draws of that key then go straight to drawText without
        // testing again.
        const bool plain =
            std::none_of(aText.begin(), aText.end(), [](QChar c) { return kBreaks.contains(c); }) &&
            !(direction == Qt::LayoutDirectionAuto && aText.isRightToLeft());
        if (plain) {
            line = LayOut(aText);
            // Measured at full length first, and elided and laid out again only when too wide.
            // Example: in a 100 px cell a text advancing 130 px is elided, while one of 90 px is
            // kept whole.
            if (line.Advance > aRect.width()) {
                line = LayOut(aMetrics.elidedText(aText, aElideMode, aRect.width()));
            }
        }
        found = fTexts.insert(std::move(key), std::move(line));
    }
    if (!found->Layout) {
        drawText();
        return;
    }
    const TLine& line = *found;
    // Placed in the cell as drawText places a line.
    qreal left = aRect.x();
    qreal boundsLeft = aRect.x();
    if (aAlignment.testFlag(Qt::AlignRight)) {
        // The start uses the advance, which includes trailing spaces; the clip test uses the
        // natural width. Example: a cell at x 10, 100 wide, right-aligned, with advance 60 starts
        // at 50.
        left += aRect.width() - line.Advance;
        boundsLeft += aRect.width() - line.NaturalWidth;
    } else if (aAlignment.testFlag(Qt::AlignHCenter)) {
        left += (aRect.width() - line.Advance) / 2;
        boundsLeft += (aRect.width() - line.NaturalWidth) / 2;
    }
    qreal top = aRect.y();
    if (aAlignment.testFlag(Qt::AlignBottom)) {
        top += aRect.height() - line.Height;
    } else if (aAlignment.testFlag(Qt::AlignVCenter)) {
        top += (aRect.height() - line.Height) / 2;
    }
    // Clipping, with its save and restore, happens only when the line's box runs past the cell;
    // most cells draw unclipped.
    const bool clip = !QRectF(aRect).contains(QRectF(boundsLeft, top, line.NaturalWidth, line.Height));
    if (clip) {
        aPainter.save();
        aPainter.setClipRect(aRect, Qt::IntersectClip);
    }
    line.Layout->draw(&aPainter, QPointF(left, top));
    if (clip) {
        aPainter.restore();
    }
}

// ---- TResultsListDelegate

TResultsListDelegate::TResultsListDelegate(QAbstractItemView& aView)
    : QStyledItemDelegate(&aView)
    , fView(aView) {}

void TResultsListDelegate::initStyleOption(QStyleOptionViewItem* aOption, const QModelIndex& aIndex) const {
    // The base class's own uses of the option go through the same one-call role fetch, without the
    // marks.
    InitOption(*aOption, aIndex, nullptr);
}

void TResultsListDelegate::InitOption(QStyleOptionViewItem& aOption, const QModelIndex& aIndex,
                                      TMarks* aMarks) const {
    enum { kFont, kAlignment, kForeground, kCheckState, kDisplay, kBackground, kVisited, kChecked, kMark };
    std::array<QModelRoleData, 9> roles{QModelRoleData(Qt::FontRole),
                                        QModelRoleData(Qt::TextAlignmentRole),
                                        QModelRoleData(Qt::ForegroundRole),
                                        QModelRoleData(Qt::CheckStateRole),
                                        QModelRoleData(Qt::DisplayRole),
                                        QModelRoleData(Qt::BackgroundRole),
                                        QModelRoleData(TResultsModel::VisitedRole),
                                        QModelRoleData(TResultsModel::CheckedRole),
                                        QModelRoleData(TResultsModel::MarkRole)};
    // One multiData call fills every role. Without marks the span stops after VisitedRole, 7
    // roles; with them it takes all 9.
    aIndex.multiData(QModelRoleDataSpan(roles.data(), aMarks != nullptr ? kMark + 1 : kVisited + 1));
    const auto value = [&roles](int aAt) -> const QVariant& { return roles[std::size_t(aAt)].data(); };
    // A role counts as given only when its value is valid and not null, as with the base class's
    // checks.
    const auto given = [&value](int aAt) { return value(aAt).isValid() && !value(aAt).isNull(); };

    // As the base class sets the option from these roles (the model gives no decoration).
    aOption.index = aIndex;
    if (given(kFont)) {
        // resolve fills the properties the model's font leaves unset from the option's font; the
        // metrics are taken again for the combined font.
        aOption.font = qvariant_cast<QFont>(value(kFont)).resolve(aOption.font);
        aOption.fontMetrics = QFontMetrics(aOption.font);
    }
    if (given(kAlignment)) {
        aOption.displayAlignment = Qt::Alignment(value(kAlignment).toInt());
    }
    if (value(kForeground).canConvert<QBrush>()) {
        aOption.palette.setBrush(QPalette::Text, qvariant_cast<QBrush>(value(kForeground)));
    }
    if (given(kCheckState)) {
        aOption.features |= QStyleOptionViewItem::HasCheckIndicator;
        aOption.checkState = static_cast<Qt::CheckState>(value(kCheckState).toInt());
    }
    if (given(kDisplay)) {
        aOption.features |= QStyleOptionViewItem::HasDisplay;
        aOption.text = displayText(value(kDisplay), aOption.locale);
    }
    // Set even when the model gives nothing, which leaves a default brush.
    aOption.backgroundBrush = qvariant_cast<QBrush>(value(kBackground));
    aOption.styleObject = nullptr;
    if (aMarks != nullptr) {
        aMarks->Checked = value(kChecked).toBool();
        aMarks->Mark = value(kMark).toInt();
    }

    // A visited row's text takes the highlight font colour, unless the row is under the mouse or
    // is selected while the list has the focus.
    const auto* model = qobject_cast<const TResultsModel*>(aIndex.model());
    // The visited colour needs the model to be a TResultsModel with colour settings and the row to
    // be visited.
    if (model == nullptr || model->ColorSettings() == nullptr || !value(kVisited).toBool()) {
        return;
    }
    const bool hot = aOption.state.testFlag(QStyle::State_MouseOver);
    const bool selectedFocused = aOption.state.testFlag(QStyle::State_Selected) && fView.hasFocus();
    if (hot || selectedFocused) {
        return;
    }
    const QColor color = ColorToQColor(model->ColorSettings()->HighlightedFontColor());
    if (!color.isValid()) {
        return;
    }
    // Both groups, and the highlighted text too, so a row selected in an unfocused list also shows
    // the visited colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        aOption.palette.setColor(group, QPalette::Text, color);
        aOption.palette.setColor(group, QPalette::HighlightedText, color);
    }
}

void TResultsListDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                                 const QModelIndex& aIndex) const {
    // Every column except the icon column goes through the text path.
    if (aIndex.column() != rcIcons) {
        PaintText(aPainter, aOption, aIndex);
        return;
    }
    QStyleOptionViewItem option = aOption;
    TMarks marks;
    InitOption(option, aIndex, &marks);
    const QString text = option.text;
    // The style draws the panel, selection and focus without the text; the text is drawn
    // afterwards, clipped to the cell and starting past the pictures.
    option.text.clear();
    option.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, aPainter, widget);

    const QRect& rect = option.rect;
    const auto centredTop = [&rect](const QPixmap& aPicture) {
        return rect.top() + (rect.height() - aPicture.height()) / 2;
    };
    const QPixmap& check =
        ResultsPicture(marks.Checked ? TResultsPicture::Checked : TResultsPicture::Unchecked);
    // The check picture is always drawn, ticked or not, 3 px from the cell's left and centred
    // vertically.
    aPainter->drawPixmap(rect.left() + kCheckImageLeft, centredTop(check), check);
    if (marks.Mark != TResultsModel::emNone) {
        const QPixmap& picture =
            ResultsPicture((marks.Mark & TResultsModel::emFavourite) != 0 ? TResultsPicture::Favourite16
                                                                          : TResultsPicture::Replied16);
        aPainter->drawPixmap(rect.left() + kMarkImageLeft, centredTop(picture), picture);
    }
    if (!text.isEmpty()) {
        aPainter->save();
        aPainter->setClipRect(rect);
        aPainter->drawText(rect.adjusted(kColumn0TextLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        aPainter->restore();
    }
}

void TResultsListDelegate::PaintText(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                                     const QModelIndex& aIndex) const {
    QStyleOptionViewItem option = aOption;
    InitOption(option, aIndex, nullptr);
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // What the style's item drawing does for a one-line text without check box or picture: the
    // panel (background, selection, hover), the text elided to its cell within the focus frame's
    // margin in the pen of its state, and the focus frame. The style measured the text twice more
    // to lay out the cell, which a single line in a cell of its own does not need.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, aPainter, widget);
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    // A disabled state takes the Disabled group; otherwise an active window takes Normal and an
    // inactive one takes Inactive, as for the text pen and the focus frame's background below.
    const QPalette::ColorGroup group =
        !enabled ? QPalette::Disabled
                 : (option.state.testFlag(QStyle::State_Active) ? QPalette::Normal : QPalette::Inactive);
    if (!option.text.isEmpty()) {
        // Example: a focus-frame margin of 2 px leaves the text 3 px in from each side of the
        // cell.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = option.rect.adjusted(margin, 0, -margin, 0);
        // The pen and font only, not the painter's whole state: this runs for every cell.
        const QPen pen = aPainter->pen();
        const QFont font = aPainter->font();
        aPainter->setFont(option.font);
        aPainter->setPen(option.palette.color(group, option.state.testFlag(QStyle::State_Selected)
                                                         ? QPalette::HighlightedText
                                                         : QPalette::Text));
        QString text = option.text;
        // A text with line separators goes down TCellTexts' uncached path, where TextSingleLine
        // keeps it on one line.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        fTexts.Draw(*aPainter, textRect, option.displayAlignment, text, option.fontMetrics,
                    option.textElideMode);
        // Put back, so the pen and font of the next cell start as they were before this one.
        aPainter->setPen(pen);
        aPainter->setFont(font);
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QStyleOptionFocusRect focus;
        // Copies only the base QStyleOption part of the item option into the focus option.
        focus.QStyleOption::operator=(option);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = option.palette.color(
            group, option.state.testFlag(QStyle::State_Selected) ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, aPainter, widget);
    }
}

// ---- TResultsListView

TResultsListView::TResultsListView(TResultsModel& aModel, QWidget* aParent)
    : TVExtListView(aParent) {
    setObjectName(QStringLiteral("lvResults"));
    setModel(&aModel);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    // Every row is one line of the same font: the height of one row is every row's, so neither the
    // scroll range nor a scroll measures the rows (each measure asks the model for every cell).
    setUniformRowHeights(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setIconSize(QSize(16, 16));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, kListBackground);
    setPalette(colours);
    // The delegate's parent is this view, so it is destroyed with the view.
    setItemDelegate(new TResultsListDelegate(*this));

    QHeaderView* columns = header();
    columns->setSectionsClickable(true);
    columns->setSectionsMovable(false);
    columns->setStretchLastSection(false);
    columns->setMinimumSectionSize(0);
    for (int i = 0; i < cResultsColumnCount; ++i) {
        const TResultsColumnDef& def = ResultsColumn(i);
        // Per-view copies of the table's limits, which SetColumnVisible changes later.
        fMinWidths.at(static_cast<std::size_t>(i)) = def.MinWidth;
        fMaxWidths.at(static_cast<std::size_t>(i)) = def.MaxWidth;
        if (def.Width > 0) {
            columns->resizeSection(i, def.Width);
        }
        // Columns whose minimum equals their maximum (icons, Image, Date, Price) get a fixed
        // width; the rest can be dragged.
        columns->setSectionResizeMode(i, def.MinWidth == def.MaxWidth ? QHeaderView::Fixed
                                                                      : QHeaderView::Interactive);
    }
    // The caption column starts at its minimum of 250 until AdjustCaptionColumn decides whether it
    // stretches.
    columns->resizeSection(rcCaption, ResultsColumn(rcCaption).MinWidth);
    connect(columns, &QHeaderView::sectionResized, this, &TResultsListView::OnSectionResized);
    AdjustCaptionColumn();
}

void TResultsListView::SetColumnVisible(int aColumn, bool aVisible) {
    // The icon column, the caption column and indexes out of range are never shown or hidden here.
    if (aColumn <= rcIcons || aColumn >= cResultsColumnCount || aColumn == rcCaption) {
        return;
    }
    const auto column = static_cast<std::size_t>(aColumn);
    const int tag = ResultsColumn(aColumn).Tag;
    QHeaderView* columns = header();
    // Both branches drop the maximum. A column shown again becomes draggable, with Tag as both its
    // minimum and its width; for example, Location comes back at 75 and cannot go below 75.
    fMaxWidths.at(column) = 0;
    if (aVisible) {
        fMinWidths.at(column) = tag;
        columns->setSectionHidden(aColumn, false);
        columns->setSectionResizeMode(aColumn, QHeaderView::Interactive);
        columns->resizeSection(aColumn, tag);
    } else {
        // A hidden column keeps no minimum, so a hidden section's width is never pushed back up.
        fMinWidths.at(column) = 0;
        columns->setSectionHidden(aColumn, true);
    }
    AdjustCaptionColumn();
}

void TResultsListView::OnSectionResized(int aColumn, int, int aNewSize) {
    // Resizes made by AdjustCaptionColumn itself, and those of hidden sections, are ignored, so
    // the two methods do not call each other without end.
    if (fAdjusting || aColumn < 0 || aColumn >= cResultsColumnCount || header()->isSectionHidden(aColumn)) {
        return;
    }
    if (aColumn == rcCaption) {
        if (aNewSize < ColumnMinWidth(rcCaption)) {
            // The header squeezed the stretched caption while it lays its sections out, and it writes
            // their modes back when it is done: the caption changes mode after that pass, or the
            // header loses count of its stretched sections and never stretches the caption again.
            QMetaObject::invokeMethod(this, &TResultsListView::AdjustCaptionColumn, Qt::QueuedConnection);
        }
        return;
    }
    const int minimum = ColumnMinWidth(aColumn);
    const int maximum = ColumnMaxWidth(aColumn);
    // Example: Location has a minimum of 75 and no maximum. Dragged to 40, it is set back to 75.
    int width = std::max(aNewSize, minimum);
    if (maximum > 0) {
        width = std::min(width, maximum);
    }
    if (width != aNewSize) {
        header()->resizeSection(aColumn, width);
        // The resizeSection call brings this handler back with the clamped width, and that call
        // adjusts the caption, so nothing more is done here.
        return;
    }
    AdjustCaptionColumn();
}

void TResultsListView::AdjustCaptionColumn() {
    if (fAdjusting) {
        return;
    }
    fAdjusting = true;
    QHeaderView* columns = header();
    int others = 0;
    // Sums the widths of the visible columns other than the caption.
    for (int i = 0; i < cResultsColumnCount; ++i) {
        if (i != rcCaption && !columns->isSectionHidden(i)) {
            others += columns->sectionSize(i);
        }
    }
    const int minimum = ColumnMinWidth(rcCaption);
    // Example: with others summing to 500 and a minimum of 250, a viewport of 900 leaves 400, so
    // the caption stretches. A viewport of 600 leaves 100, so the caption holds at 250 and the
    // columns run wider than the viewport.
    if (viewport()->width() - others >= minimum) {
        columns->setSectionResizeMode(rcCaption, QHeaderView::Stretch);
    } else {
        columns->setSectionResizeMode(rcCaption, QHeaderView::Interactive);
        columns->resizeSection(rcCaption, minimum);
    }
    fAdjusting = false;
}

void TResultsListView::resizeEvent(QResizeEvent* aEvent) {
    TVExtListView::resizeEvent(aEvent);
    // Runs after the base resize, so the viewport's new width is the one measured.
    AdjustCaptionColumn();
}

void TResultsListView::mousePressEvent(QMouseEvent* aEvent) {
    if (aEvent->button() == Qt::LeftButton) {
        const QPoint position = aEvent->position().toPoint();
        // Maps the press from viewport to view coordinates, since the check area's bounds are
        // compared there.
        const int fromLeft = viewport()->mapTo(this, position).x();
        const QModelIndex index = indexAt(position);
        if (index.isValid() && fromLeft >= cCheckAreaLeft && fromLeft <= cCheckAreaRight) {
            // The check box toggles the mark alone; the row selection stays as it is.
            setFocus(Qt::MouseFocusReason);
            aEvent->accept();
            // The base handler is not called, so the press neither moves the current row nor
            // selects.
            emit CheckAreaClicked(index.row());
            return;
        }
    }
    TVExtListView::mousePressEvent(aEvent);
}

void TResultsListView::mouseDoubleClickEvent(QMouseEvent* aEvent) {
    TVExtListView::mouseDoubleClickEvent(aEvent);
    // Emitted after the base class has handled the double click.
    emit DoubleClicked();
}

void TResultsListView::keyPressEvent(QKeyEvent* aEvent) {
    // Space is the check-mark key (handled when it is let go); the view must not also toggle the
    // row's selection with it.
    if (aEvent->key() == Qt::Key_Space && !aEvent->modifiers().testFlag(Qt::ControlModifier)) {
        aEvent->accept();
        return;
    }
    TVExtListView::keyPressEvent(aEvent);
}

void TResultsListView::keyReleaseEvent(QKeyEvent* aEvent) {
    TVExtListView::keyReleaseEvent(aEvent);
    // Auto-repeated releases are dropped, so a key held down emits once, when it is let go.
    if (!aEvent->isAutoRepeat()) {
        emit KeyReleased(aEvent->key(), aEvent->modifiers());
    }
}
