// The "More Options" grid: a two-column editor ("Option Name", "Value") over the rows of the current
// search's property container, with group headings, grey default values, drop-down lists for pick
// lists and Booleans, a text editor behind an ellipsis button, and the checks before a value is kept.
#pragma once

#include "uPropertyContainer.h"

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <vector>

class TSearch;
class TSearchOptionsGrid;

// The rows of the grid as the container last rendered them.
class TSearchOptionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TSearchOptionsModel(TSearchOptionsGrid& aGrid);

    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;
    // Commits a typed value (vleCustomOptionsValidate).
    bool setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole) override;

    void Reset(std::vector<TPropertyRow> aRows);
    void Append(const TPropertyRow& aRow);
    const std::vector<TPropertyRow>& Rows() const { return fRows; }
    // The row of that option key, or -1.
    int RowOfKey(const QString& aKey) const;
    // The cell texts the grid shows; a commit changes them.
    void SetCellText(int aRow, const QString& aText);

private:
    TSearchOptionsGrid& fGrid;
    std::vector<TPropertyRow> fRows;
};

class TSearchOptionsGrid : public QTableView, public IPropertyEditor {
    Q_OBJECT
public:
    // How the grid shows a warning; by default the program's warning box (deferred, never inside an
    // editor's commit).
    using TWarningEvent = std::function<void(const QString& aText)>;
    static inline const QString kPriceWarning =
        QStringLiteral("The maximum price can not be lower then the minimum price. Please fix it.");

    explicit TSearchOptionsGrid(QWidget* aParent = nullptr);
    ~TSearchOptionsGrid() override;

    // The search whose container the grid shows (the grid's "tag"); its data lock guards every commit.
    void SetSearch(TSearch* aSearch);
    TSearch* Search() const { return fSearch; }

    // IPropertyEditor
    void ClearRows() override;
    void AddRow(const TPropertyRow& aRow) override;
    void SelectLastValueCell() override;

    TSearchOptionsModel& Model() const { return *fModel; }
    bool IsEmpty() const;
    // The shown value of an option, or a null text when the grid has no row of that key.
    QString CellText(const QString& aKey) const;
    // vleCustomOptionsValidate: stores aText for the option aKey; answers whether it was stored.
    bool CommitValue(const QString& aKey, const QString& aText);
    // vleCustomOptionsGetPickList: the drop-down texts of the option aKey.
    QStringList PickListOf(const QString& aKey);
    // vleCustomOptionsSelectCell: the value cell of aRow becomes the current one (refused for
    // headings and the name column); other empty cells show their property's text again.
    bool SelectValueCell(int aRow);
    // vleCustomOptionsEditButtonClick: the multi-line editor for the row's value.
    void EditButtonClick(int aRow);
    void SetOnWarning(TWarningEvent aEvent) { fOnWarning = std::move(aEvent); }
    // Whether a value equals its property's default (drawn grey).
    static bool ShowsDefault(const TPropertyRow& aRow);

protected:
    void currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious) override;

private:
    void Warn(const QString& aText);

    TSearchOptionsModel* fModel = nullptr;
    TSearch* fSearch = nullptr;
    TWarningEvent fOnWarning;
    bool fSelecting = false;
};
