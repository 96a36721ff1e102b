/*
 * Builds a fixed-size modal dialog with one check box per results column, from rcImage up to
 * cResultsColumnCount, each named after the column's visible-setting key. It converts between
 * those boxes and the setting's name=value lines: FillFrom ticks the boxes from the lines, the
 * user edits them under exec, and WriteTo rewrites the lines, in that order inside Execute. The
 * caption column's box is disabled, and both directions treat it as always ticked.
 */
#include "fVisibleColumns.h"

#include "uNameValueList.h"
#include "uResultsColumns.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TformVisibleColumns::TformVisibleColumns(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("formVisibleColumns"));
    setWindowTitle(QStringLiteral("Visible columns"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("Select the visible columns:"), this);
    // Wide enough for the title beside the title bar's icon and buttons, which the desktop would
    // otherwise cut short.
    caption->setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + 140);
    layout->addWidget(caption);
    // Columns numbered below rcImage, if any, get no box and are never touched by FillFrom or
    // WriteTo.
    for (int i = rcImage; i < cResultsColumnCount; ++i) {
        const TResultsColumnDef& column = ResultsColumn(i);
        auto* box = new QCheckBox(QString::fromLatin1(column.Caption), this);
        // The object name is the setting key, which CheckBox, FillFrom and WriteTo all match
        // against.
        box->setObjectName(QString::fromLatin1(column.VisibleKey));
        box->setChecked(true);
        // A disabled box is how FillFrom recognises the column that must stay visible.
        if (i == rcCaption) {
            box->setEnabled(false);
        }
        layout->addWidget(box);
        fCheckBoxes.push_back(box);
    }
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Makes the dialog take its layout's size hint and refuse resizing.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Linear search by object name; returns nullptr when no box carries that key.
QCheckBox* TformVisibleColumns::CheckBox(const QString& aName) const {
    for (QCheckBox* box : fCheckBoxes) {
        if (box->objectName() == aName) {
            return box;
        }
    }
    return nullptr;
}

void TformVisibleColumns::FillFrom(const QStringList& aVisibleColumns) {
    const TNameValueList values(aVisibleColumns);
    for (QCheckBox* box : fCheckBoxes) {
        // Disabled boxes stay ticked whatever the setting holds.
        if (!box->isEnabled()) {
            box->setChecked(true);
            continue;
        }
        // An empty setting means every column is visible. Otherwise a box is ticked only when its
        // key has a non-empty value in the list.
        box->setChecked(aVisibleColumns.isEmpty() || !values.Values(box->objectName()).isEmpty());
    }
}

void TformVisibleColumns::WriteTo(QStringList& aVisibleColumns) const {
    TNameValueList values(aVisibleColumns);
    for (const QCheckBox* box : fCheckBoxes) {
        // Repeats until IndexOfName finds nothing, so every duplicate line for the key goes, not
        // just the first.
        for (int index = values.IndexOfName(box->objectName()); index >= 0;
             index = values.IndexOfName(box->objectName())) {
            values.Lines().removeAt(index);
        }
        // Unticked boxes leave no line at all. Lines whose names match no box are kept as they
        // were.
        if (box->isChecked()) {
            values.SetValue(box->objectName(), QStringLiteral("true"));
        }
    }
    aVisibleColumns = values.Lines();
}

void TformVisibleColumns::Execute(QStringList& aVisibleColumns) {
    FillFrom(aVisibleColumns);
    // The result of exec is ignored: however the dialog closes, the choice is written back.
    exec();
    WriteTo(aVisibleColumns);
}
