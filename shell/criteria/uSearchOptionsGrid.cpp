/*
 * Implements the More Options grid as a QTableView over TSearchOptionsModel, whose rows a caller
 * supplies through ClearRows and AddRow. Each row carries a key, a shown text and a TProp pointer.
 * The model only holds texts; every edit goes from setData to CommitValue, which writes the
 * property under the search's lock and then rewrites the cell from the property. TOptionsDelegate
 * picks the editor per row: a combo box for pick lists, or a line edit, with an ellipsis action
 * opening a multi-line dialog on ellipsis rows. Price bounds and the pet type get extra rules, and
 * warnings go to a settable callback or a deferred warning box.
 */
#include "uSearchOptionsGrid.h"

#include "uLostMyDoggieSearch.h"
#include "uNumberText.h"
#include "uProp.h"
#include "uSearch.h"
#include "uSiteOptionsTable.h"
#include "uUiHooks.h"
#include "uVCriticalSection.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

namespace {

// The two price keys are checked against each other on commit; a value of 0 or less counts as no
// bound.
const QString kPriceMin = QStringLiteral("price_min");
const QString kPriceMax = QStringLiteral("price_max");
const QString kPetType = QStringLiteral("lostmydoggie_pet_type");
// These options' pick lists depend on the pet type's shown value, and they are reset when it
// changes.
const QStringList kPetDependants{QStringLiteral("lostmydoggie_pet_breed"),
                                 QStringLiteral("lostmydoggie_pet_color"),
                                 QStringLiteral("lostmydoggie_pet_size")};
// Group headings: sky blue (the classic "skyblue" system colour).
const QColor kHeadingColour(0xA6, 0xCA, 0xF0);

// Holds the search's data lock while the grid touches its container; nothing without a search.
class TOptionalLock {
public:
    // A null search takes no lock, so the grid also works with no search set; any lock lasts until
    // this object leaves scope.
    explicit TOptionalLock(TSearch* aSearch) {
        if (aSearch != nullptr) {
            fLock.emplace(aSearch->CriticalSection());
        }
    }

private:
    std::optional<TVLock> fLock;
};

// The multi-line editor behind a value's ellipsis button.
bool EditTextValue(QWidget* aParent, const QString& aCaption, QString& aText) {
    // Modal and stack-owned: the memo and buttons are children of the dialog and go with it. aText
    // changes only on OK, and the return says whether it did.
    QDialog dialog(aParent);
    dialog.setObjectName(QStringLiteral("formEditTextValue"));
    dialog.setWindowTitle(aCaption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* memo = new QPlainTextEdit(&dialog);
    memo->setObjectName(QStringLiteral("memoValue"));
    memo->setPlainText(aText);
    layout->addWidget(memo);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(420, 260);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    aText = memo->toPlainText();
    return true;
}

// Drop-down lists for pick lists, a line with an ellipsis button for the others.
class TOptionsDelegate : public QStyledItemDelegate {
public:
    explicit TOptionsDelegate(TSearchOptionsGrid& aGrid)
        : QStyledItemDelegate(&aGrid)
        , fGrid(aGrid) {}

    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem& aOption,
                          const QModelIndex& aIndex) const override {
        const TPropertyRow* row = RowOf(aIndex);
        if (row == nullptr) {
            return nullptr;
        }
        // The combo is filled from PickListOf when it is created, so a dependent list reflects the
        // pet type at the moment editing starts.
        if (row->EditStyle == TPropEditStyle::esPickList) {
            auto* combo = new QComboBox(aParent);
            combo->setObjectName(QStringLiteral("vleCustomOptionsPickList"));
            combo->setMaxVisibleItems(16);
            combo->addItems(fGrid.PickListOf(row->Key));
            return combo;
        }
        // For string data the default editor is a line edit; the ellipsis action is added only
        // when this cast succeeds.
        auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(aParent, aOption, aIndex));
        if (edit != nullptr && row->EditStyle == TPropEditStyle::esEllipsis) {
            QAction* more = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
            more->setText(QStringLiteral("..."));
            more->setObjectName(QStringLiteral("actEditValue"));
            more->setIcon(EllipsisIcon());
            // A row number and a guarded pointer are captured instead of the grid reference, so a
            // click after the grid is gone does nothing.
            const int rowIndex = aIndex.row();
            QPointer<TSearchOptionsGrid> grid(&fGrid);
            QObject::connect(more, &QAction::triggered, &fGrid, [grid, rowIndex] {
                // After the editor has closed, so the dialog's commit is the only one.
                QTimer::singleShot(0, grid, [grid, rowIndex] {
                    if (grid) {
                        grid->EditButtonClick(rowIndex);
                    }
                });
            });
        }
        return edit;
    }

    void setEditorData(QWidget* aEditor, const QModelIndex& aIndex) const override {
        if (auto* combo = qobject_cast<QComboBox*>(aEditor)) {
            // Case-insensitive exact match; a value not in the list gives -1, leaving the combo
            // with no entry selected.
            const int found = combo->findText(aIndex.data(Qt::EditRole).toString(), Qt::MatchFixedString);
            combo->setCurrentIndex(found);
            return;
        }
        QStyledItemDelegate::setEditorData(aEditor, aIndex);
    }

    void setModelData(QWidget* aEditor, QAbstractItemModel* aModel,
                      const QModelIndex& aIndex) const override {
        if (auto* combo = qobject_cast<QComboBox*>(aEditor)) {
            // With no entry selected nothing is written, so closing an untouched combo keeps the
            // old value.
            if (combo->currentIndex() >= 0) {
                aModel->setData(aIndex, combo->currentText(), Qt::EditRole);
            }
            return;
        }
        QStyledItemDelegate::setModelData(aEditor, aModel, aIndex);
    }

    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
               const QModelIndex& aIndex) const override {
        const TPropertyRow* row = RowOf(aIndex);
        // Selected cells keep the standard look so the highlight stays readable.
        if (row != nullptr && aIndex.column() == 1 && TSearchOptionsGrid::ShowsDefault(*row) &&
            !(aOption.state & QStyle::State_Selected)) {
            // A default value: its text in grey, 2 pixels in from the cell's left and top edges.
            aPainter->save();
            aPainter->fillRect(aOption.rect, aOption.palette.base());
            aPainter->setPen(Qt::gray);
            aPainter->setFont(aOption.font);
            aPainter->drawText(aOption.rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop, row->Value);
            aPainter->restore();
            return;
        }
        QStyledItemDelegate::paint(aPainter, aOption, aIndex);
    }

private:
    const TPropertyRow* RowOf(const QModelIndex& aIndex) const {
        const auto& rows = fGrid.Model().Rows();
        if (!aIndex.isValid() || aIndex.row() >= static_cast<int>(rows.size())) {
            return nullptr;
        }
        const TPropertyRow& row = rows.at(static_cast<std::size_t>(aIndex.row()));
        // Headings count as no row, so no editor is made for them and the standard painting
        // applies.
        return row.Heading ? nullptr : &row;
    }

    static QIcon EllipsisIcon() {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 60, 60));
        for (int x : {3, 8, 13}) {
            painter.drawEllipse(QPointF(x, 11), 1.4, 1.4);
        }
        return QIcon(pixmap);
    }

    TSearchOptionsGrid& fGrid;
};

// The small picture before a group heading's text: a folded sheet in the heading's blue.
QIcon HeadingIcon() {
    // Built once on first use and shared by every heading.
    static const QIcon icon = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(40, 80, 140));
        painter.setBrush(QColor(250, 250, 255));
        painter.drawRoundedRect(QRectF(2.5, 3.5, 11, 9), 1.5, 1.5);
        painter.drawLine(QPointF(5, 6.5), QPointF(11, 6.5));
        painter.drawLine(QPointF(5, 9.5), QPointF(9, 9.5));
        return QIcon(pixmap);
    }();
    return icon;
}

} // namespace

// ---- TSearchOptionsModel ----

TSearchOptionsModel::TSearchOptionsModel(TSearchOptionsGrid& aGrid)
    : QAbstractTableModel(&aGrid)
    , fGrid(aGrid) {}

int TSearchOptionsModel::rowCount(const QModelIndex& aParent) const {
    // A flat table: any valid parent has no children.
    return aParent.isValid() ? 0 : static_cast<int>(fRows.size());
}

int TSearchOptionsModel::columnCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : 2;
}

QVariant TSearchOptionsModel::data(const QModelIndex& aIndex, int aRole) const {
    if (!aIndex.isValid() || aIndex.row() >= rowCount()) {
        return {};
    }
    const TPropertyRow& row = fRows.at(static_cast<std::size_t>(aIndex.row()));
    if (row.Heading) {
        switch (aRole) {
        case Qt::DisplayRole:
            // Headings show text only in column 0; AddRow spans them across both columns.
            return aIndex.column() == 0 ? QStringLiteral(" ") + row.KeyDescription : QString();
        case Qt::BackgroundRole:
            return kHeadingColour;
        case Qt::FontRole: {
            QFont font = fGrid.font();
            font.setBold(true);
            return font;
        }
        case Qt::DecorationRole:
            return aIndex.column() == 0 ? QVariant(HeadingIcon()) : QVariant();
        default:
            return {};
        }
    }
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Both roles give the same text, so an editor opens on exactly what the cell shows.
        return aIndex.column() == 0 ? row.KeyDescription : row.Value;
    case Qt::ForegroundRole:
        if (aIndex.column() == 1 && TSearchOptionsGrid::ShowsDefault(row)) {
            return QColor(Qt::gray);
        }
        return {};
    case Qt::ToolTipRole:
        return aIndex.column() == 0 ? row.KeyDescription : QVariant();
    default:
        return {};
    }
}

QVariant TSearchOptionsModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    if (aOrientation == Qt::Horizontal && aRole == Qt::DisplayRole) {
        return aSection == 0 ? QStringLiteral("Option Name") : QStringLiteral("Value");
    }
    return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
}

Qt::ItemFlags TSearchOptionsModel::flags(const QModelIndex& aIndex) const {
    if (!aIndex.isValid() || aIndex.row() >= rowCount()) {
        return Qt::NoItemFlags;
    }
    const TPropertyRow& row = fRows.at(static_cast<std::size_t>(aIndex.row()));
    // Names and headings are enabled but neither selectable nor editable; currentChanged moves a
    // click on a name to its value.
    if (row.Heading || aIndex.column() == 0) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TSearchOptionsModel::setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole) {
    if (aRole != Qt::EditRole || aIndex.column() != 1 || aIndex.row() >= rowCount()) {
        return false;
    }
    const TPropertyRow& row = fRows.at(static_cast<std::size_t>(aIndex.row()));
    if (row.Heading) {
        return false;
    }
    // Returns the commit's answer, so a refused value tells the view the edit did not take;
    // CommitValue refreshes the cell either way.
    return fGrid.CommitValue(row.Key, aValue.toString());
}

void TSearchOptionsModel::Reset(std::vector<TPropertyRow> aRows) {
    // Replaces all rows at once. The view keeps spans by row number, so they must be cleared
    // first, as ClearRows does.
    beginResetModel();
    fRows = std::move(aRows);
    endResetModel();
}

void TSearchOptionsModel::Append(const TPropertyRow& aRow) {
    const int at = rowCount();
    // Rows are only added at the end, one per call.
    beginInsertRows(QModelIndex(), at, at);
    fRows.push_back(aRow);
    endInsertRows();
}

int TSearchOptionsModel::RowOfKey(const QString& aKey) const {
    // Linear search for the first non-heading row with that key; headings never match, even with
    // an equal key.
    for (std::size_t i = 0; i < fRows.size(); ++i) {
        if (!fRows[i].Heading && fRows[i].Key == aKey) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TSearchOptionsModel::SetCellText(int aRow, const QString& aText) {
    if (aRow < 0 || aRow >= rowCount()) {
        return;
    }
    fRows[static_cast<std::size_t>(aRow)].Value = aText;
    // Changes only the shown text, never the property, and signals both cells of the row.
    emit dataChanged(index(aRow, 0), index(aRow, 1));
}

// ---- TSearchOptionsGrid ----

TSearchOptionsGrid::TSearchOptionsGrid(QWidget* aParent)
    : QTableView(aParent)
    , fModel(new TSearchOptionsModel(*this)) {
    setObjectName(QStringLiteral("vleCustomOptions"));
    setModel(fModel);
    setItemDelegate(new TOptionsDelegate(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // CurrentChanged opens an editor as soon as a value cell becomes current, so moving with the
    // keys starts editing straight away.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->hide();
    // Row height follows the font: the text height plus 8 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->resizeSection(0, 150);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    setTabKeyNavigation(false);
}

TSearchOptionsGrid::~TSearchOptionsGrid() = default;

void TSearchOptionsGrid::SetSearch(TSearch* aSearch) {
    fSearch = aSearch;
}

void TSearchOptionsGrid::ClearRows() {
    clearSpans();
    fModel->Reset({});
}

void TSearchOptionsGrid::AddRow(const TPropertyRow& aRow) {
    fModel->Append(aRow);
    if (aRow.Heading) {
        // The new row's index is the count minus one; the span lets a heading run across both
        // columns.
        setSpan(fModel->rowCount() - 1, 0, 1, 2);
    }
}

void TSearchOptionsGrid::SelectLastValueCell() {
    const int last = fModel->rowCount() - 1;
    if (last < 0) {
        return;
    }
    // fSelecting makes currentChanged skip its own handling, so this move runs neither
    // SelectValueCell nor the name-to-value redirect.
    fSelecting = true;
    setCurrentIndex(fModel->index(last, 1));
    fSelecting = false;
    viewport()->update();
}

bool TSearchOptionsGrid::IsEmpty() const {
    return fModel->rowCount() == 0;
}

QString TSearchOptionsGrid::CellText(const QString& aKey) const {
    const int row = fModel->RowOfKey(aKey);
    // A null text here is distinct from an existing row whose Value is empty.
    return row < 0 ? QString() : fModel->Rows().at(static_cast<std::size_t>(row)).Value;
}

bool TSearchOptionsGrid::ShowsDefault(const TPropertyRow& aRow) {
    // Rows without a property never count as default and are drawn normally.
    return !aRow.Heading && aRow.Prop != nullptr && aRow.Prop->Value() == aRow.Prop->DefaultValue();
}

QStringList TSearchOptionsGrid::PickListOf(const QString& aKey) {
    // The lock covers the whole call, including the pet-type lookup and SetOptions on a dependent
    // property.
    const TOptionalLock lock(fSearch);
    const int row = fModel->RowOfKey(aKey);
    if (row < 0) {
        return {};
    }
    TProp* prop = fModel->Rows().at(static_cast<std::size_t>(row)).Prop;
    if (prop == nullptr) {
        return {};
    }
    if (kPetDependants.contains(aKey)) {
        const int typeRow = fModel->RowOfKey(kPetType);
        // The pet type comes from its cell's shown text; with no pet-type row it is a null text.
        const QString petType =
            typeRow < 0 ? QString() : fModel->Rows().at(static_cast<std::size_t>(typeRow)).Value;
        if (auto* pick = dynamic_cast<TPickProp*>(prop)) {
            QStringList list;
            // Rebuilds the list from the site search for that pet type; it then replaces the
            // property's options before they are read below.
            TLostMyDoggieSiteSearch::GetPickList(petType, aKey, list);
            // "All" stays first, so a reset option still has its entry.
            if (list.isEmpty() || !list.first().startsWith(QLatin1String("All="))) {
                list.prepend(QStringLiteral("All=0"));
            }
            pick->SetOptions(list);
        }
    }
    // Every property, dependent or not, returns its list through GetPickList.
    QStringList list;
    prop->GetPickList(list);
    return list;
}

bool TSearchOptionsGrid::CommitValue(const QString& aKey, const QString& aText) {
    const int rowIndex = fModel->RowOfKey(aKey);
    if (rowIndex < 0) {
        return false;
    }
    bool stored = false;
    QString warning;
    {
        // The inner scope ends the lock before Warn runs, so a warning is shown or handed on
        // without the search held.
        const TOptionalLock lock(fSearch);
        TProp* prop = fModel->Rows().at(static_cast<std::size_t>(rowIndex)).Prop;
        if (prop == nullptr) {
            return false;
        }
        bool priceConflict = false;
        // Example: committing price_min 500 while price_max holds 300 gives minimum 500 > maximum
        // 300, so the value is refused with kPriceWarning. With either side at 0 there is no
        // conflict.
        if (aKey == kPriceMin || aKey == kPriceMax) {
            const int otherRow = fModel->RowOfKey(aKey == kPriceMin ? kPriceMax : kPriceMin);
            TProp* other =
                otherRow < 0 ? nullptr : fModel->Rows().at(static_cast<std::size_t>(otherRow)).Prop;
            double typed = 0;
            if (other != nullptr &&
                TryStrToFloatEither(prop->GetOriginalValueIfModified(aText.trimmed()), typed)) {
                const double otherValue = other->AsDouble();
                const double minimum = aKey == kPriceMin ? typed : otherValue;
                const double maximum = aKey == kPriceMin ? otherValue : typed;
                priceConflict = minimum > 0 && maximum > 0 && minimum > maximum;
            }
        }
        if (priceConflict) {
            warning = kPriceWarning;
        } else {
            QString error;
            stored = prop->SetValue(aText, error);
            if (!stored) {
                warning = error;
            }
        }
        // The cell is rewritten from the property whatever the outcome, so a refused text is
        // replaced by the kept value; an empty text becomes one space.
        const QString shown = prop->ToString();
        fModel->SetCellText(rowIndex, shown.isEmpty() ? QStringLiteral(" ") : shown);
        // Only an accepted pet-type change clears the dependants. Each is set to an empty value
        // and shown as All, the entry PickListOf keeps first.
        if (aKey == kPetType && stored) {
            for (const QString& key : kPetDependants) {
                const int row = fModel->RowOfKey(key);
                TProp* dependant = row < 0 ? nullptr : fModel->Rows().at(static_cast<std::size_t>(row)).Prop;
                if (dependant != nullptr) {
                    QString ignored;
                    dependant->SetValue(QString(), ignored);
                    fModel->SetCellText(row, QStringLiteral("All"));
                }
            }
        }
    }
    if (!warning.isEmpty()) {
        Warn(warning);
    }
    return stored;
}

bool TSearchOptionsGrid::SelectValueCell(int aRow) {
    if (aRow < 0 || aRow >= fModel->rowCount()) {
        // An out-of-range row is accepted only when the grid has no rows at all.
        return fModel->rowCount() == 0;
    }
    const TPropertyRow& row = fModel->Rows().at(static_cast<std::size_t>(aRow));
    if (row.Heading) {
        return false;
    }
    const TOptionalLock lock(fSearch);
    if (row.Prop != nullptr && row.Prop->GetOriginalValueIfModified(row.Value) != row.Value) {
        // A shown text such as "undefined": the user types over an empty cell.
        fModel->SetCellText(aRow, QString());
    }
    // Every other value cell left empty is refilled: its property is set empty and the property's
    // own text is shown again, so a cell cleared for typing does not stay blank after the user
    // moves on.
    for (int i = 0; i < fModel->rowCount(); ++i) {
        const TPropertyRow& other = fModel->Rows().at(static_cast<std::size_t>(i));
        if (i == aRow || other.Heading || other.Prop == nullptr || !other.Value.isEmpty()) {
            continue;
        }
        QString ignored;
        other.Prop->SetValue(QString(), ignored);
        fModel->SetCellText(i, other.Prop->ToString());
    }
    return true;
}

void TSearchOptionsGrid::EditButtonClick(int aRow) {
    if (aRow < 0 || aRow >= fModel->rowCount()) {
        return;
    }
    // A copy, so the key and caption stay usable even if the rows change while the modal dialog
    // runs.
    const TPropertyRow row = fModel->Rows().at(static_cast<std::size_t>(aRow));
    if (row.Heading) {
        return;
    }
    QString text = row.Value;
    // Only OK commits; Cancel leaves the value as it was.
    if (EditTextValue(this, row.KeyDescription, text)) {
        CommitValue(row.Key, text);
    }
}

void TSearchOptionsGrid::currentChanged(const QModelIndex& aCurrent, const QModelIndex& aPrevious) {
    // Column 0 is redirected after the event returns, and the row is checked again because the
    // rows may have been reset by then.
    if (!fSelecting && aCurrent.isValid()) {
        if (aCurrent.column() == 0 && !fModel->Rows().at(static_cast<std::size_t>(aCurrent.row())).Heading) {
            // Only value cells take the focus: a click on a name goes to its value.
            QTimer::singleShot(0, this, [this, row = aCurrent.row()] {
                if (row < fModel->rowCount()) {
                    setCurrentIndex(fModel->index(row, 1));
                }
            });
        } else if (aCurrent.column() == 1) {
            // The return value is not used here, because the cell is already current.
            SelectValueCell(aCurrent.row());
        }
    }
    QTableView::currentChanged(aCurrent, aPrevious);
}

void TSearchOptionsGrid::Warn(const QString& aText) {
    // When a callback is set, it gets the text at once and no warning box is shown.
    if (fOnWarning) {
        fOnWarning(aText);
        return;
    }
    // Never a modal box inside an editor's commit: the editor would be closed twice.
    QTimer::singleShot(0, qApp, [aText] { UiHooks().ShowWarning(aText); });
}
