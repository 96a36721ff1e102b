// The report list of the results (lvResults): a virtual list over the results model with the
// columns of the results table, per-column minimum and maximum widths, the check-mark and
// favourite/replied pictures of column 0, and the colours of new and visited rows. It reports the
// user's gestures (check-area clicks, key releases, double-clicks) to its owner, which holds the
// rules. It is a TVExtListView, so a column takes its new width once, at the end of a divider
// drag, and the owner hears of that end (OnEndColumnResize) to keep the width.
#pragma once

#include "uVExtListView.h"

#include <QStyledItemDelegate>
#include <array>

class TResultsModel;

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
