// The report list of the results (lvResults): a virtual list over the results model with the
// columns of the results table, per-column minimum and maximum widths, the check-mark and
// favourite/replied pictures of column 0, and the colours of new and visited rows. It reports the
// user's gestures (check-area clicks, key releases, double-clicks) to its owner, which holds the
// rules. It is a TVExtListView, so a column takes its new width once, at the end of a divider
// drag, and the owner hears of that end (OnEndColumnResize) to keep the width.
#pragma once

#include "uVExtListView.h"

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <array>
#include <memory>

class QTextLayout;

class TResultsModel;

// The texts of the list's cells as they are drawn: a text is laid out (shaped, elided to its cell)
// once for its cell's width and the layout kept, so that drawing it again (the same place, category,
// date or site in many rows, a page scrolled back to) neither measures nor shapes it.
class TCellTexts {
public:
    // Draws aText in aRect as QPainter::drawText(aRect, aAlignment | Qt::TextSingleLine, aText
    // elided with aElideMode to aRect's width) does, in the painter's font (whose metrics are
    // aMetrics) and pen. A text of more than one line, with tabs or written right to left, or a
    // painter laying out right to left, is drawn that way.
    void Draw(QPainter& aPainter, const QRect& aRect, Qt::Alignment aAlignment, const QString& aText,
              const QFontMetrics& aMetrics, Qt::TextElideMode aElideMode);
    int Count() const { return static_cast<int>(fTexts.size()); }

    // At most this many texts are kept (some ten pages of cells); the next one empties the store.
    static constexpr int cMaxTexts = 2048;

private:
    struct TKey {
        QString Text;
        int Width = 0;
        bool operator==(const TKey&) const = default;
    };
    friend size_t qHash(const TKey& aKey, size_t aSeed) { return qHashMulti(aSeed, aKey.Text, aKey.Width); }
    // A text laid out as one line from its top left, the line's advance, natural width and height;
    // or, without a layout, a text drawText draws.
    struct TLine {
        std::shared_ptr<const QTextLayout> Layout;
        qreal Advance = 0;
        qreal NaturalWidth = 0;
        qreal Height = 0;
    };
    TLine LayOut(const QString& aText) const;

    QHash<TKey, TLine> fTexts;
    // What every kept text was laid out with; another font, resolution, direction or elide mode
    // empties the store.
    QFont fFont;
    int fDpi = 0;
    Qt::LayoutDirection fDirection = Qt::LayoutDirectionAuto;
    Qt::TextElideMode fElideMode = Qt::ElideRight;
};

// Paints column 0 (check mark and favourite or replied picture) and the font colour of visited rows.
class TResultsListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TResultsListDelegate(QAbstractItemView& aView);

    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
               const QModelIndex& aIndex) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* aOption, const QModelIndex& aIndex) const override;

private:
    // What column 0 shows besides the option.
    struct TMarks {
        bool Checked = false;
        int Mark = 0;
    };
    // The base's initStyleOption for the roles the results model gives, with the visited rows'
    // font colour, from one look-up of the row's entry (each look-up takes the search's locks);
    // aMarks, when given, takes column 0's check and mark from the same look-up.
    void InitOption(QStyleOptionViewItem& aOption, const QModelIndex& aIndex, TMarks* aMarks) const;
    // Paints a text cell as the style paints an item, without measuring its text to lay it out.
    void PaintText(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const;

    QAbstractItemView& fView;
    mutable TCellTexts fTexts;
};

class TResultsListView : public TVExtListView {
    Q_OBJECT
public:
    // The check-mark area: this many pixels from the list's left edge.
    static constexpr int cCheckAreaLeft = 5;
    static constexpr int cCheckAreaRight = 19;

    TResultsListView(TResultsModel& aModel, QWidget* aParent = nullptr);

    // Shows or hides column aColumn as the visible-columns setting asks: shown, its minimum and
    // width become its restore width and it loses its maximum; hidden, it takes no room.
    void SetColumnVisible(int aColumn, bool aVisible);
    int ColumnMinWidth(int aColumn) const { return fMinWidths.at(static_cast<std::size_t>(aColumn)); }
    int ColumnMaxWidth(int aColumn) const { return fMaxWidths.at(static_cast<std::size_t>(aColumn)); }

signals:
    // A left press in the check-mark area of row aRow.
    void CheckAreaClicked(int aRow);
    // A key was let go (auto-repeat aside).
    void KeyReleased(int aKey, Qt::KeyboardModifiers aModifiers);
    void DoubleClicked();

protected:
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void keyReleaseEvent(QKeyEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    // Keeps a resized column within its limits.
    void OnSectionResized(int aColumn, int aOldSize, int aNewSize);
    // The caption column takes the room the others leave, but never less than its minimum.
    void AdjustCaptionColumn();

    std::array<int, 13> fMinWidths{};
    std::array<int, 13> fMaxWidths{};
    bool fAdjusting = false;
};
