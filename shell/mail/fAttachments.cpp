/*
 * A modal list of files to attach. Add asks for a file and appends its name, Remove deletes the
 * selected row, and OK accepts. Execute returns how many names the list holds, however the dialog
 * closed, and FileNames reads them back in list order. A 200 ms timer keeps Remove enabled only
 * while a row is selected.
 */
#include "fAttachments.h"

#include "uFileWindows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

TformAttachments::TformAttachments(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("formAttachments"));
    setWindowTitle(QStringLiteral("Attachments"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    lvAttachments = new QTreeWidget(this);
    lvAttachments->setObjectName(QStringLiteral("lvAttachments"));
    lvAttachments->setRootIsDecorated(false);
    lvAttachments->setHeaderLabels({QStringLiteral("Filename")});
    lvAttachments->header()->setMinimumSectionSize(200);
    layout->addWidget(lvAttachments);
    auto* buttons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnRemove = new QPushButton(QStringLiteral("Remove"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnRemove);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);
    resize(420, 260);
    // An empty name means the file chooser was cancelled, so nothing is added. The same name may
    // be added more than once.
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        const QString file = ChooseOpenFileName(this, QStringLiteral("Choose file to attach"), QString(),
                                                QStringLiteral("Attachments"));
        if (!file.isEmpty()) {
            AddAttachment(file);
        }
    });
    connect(btnRemove, &QPushButton::clicked, this, &TformAttachments::RemoveSelected);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    fActionsTimer = new QTimer(this);
    fActionsTimer->setInterval(200);
    connect(fActionsTimer, &QTimer::timeout, this, &TformAttachments::UpdateActions);
    fActionsTimer->start();
    UpdateActions();
}

int TformAttachments::Execute() {
    UpdateActions();
    exec();
    // Closing by Escape or the window frame returns the count as well; the list is not rolled
    // back.
    return lvAttachments->topLevelItemCount();
}

void TformAttachments::AddAttachment(const QString& aFileName) {
    // The list takes the new item as its last top-level row and owns it.
    new QTreeWidgetItem(lvAttachments, {aFileName});
}

void TformAttachments::Clear() {
    lvAttachments->clear();
}

QStringList TformAttachments::FileNames() const {
    QStringList names;
    for (int row = 0; row < lvAttachments->topLevelItemCount(); ++row) {
        names << lvAttachments->topLevelItem(row)->text(0);
    }
    return names;
}

void TformAttachments::RemoveSelected() {
    QTreeWidgetItem* item = lvAttachments->currentItem();
    // Nothing is removed when there is no current item or the current one is not selected.
    if (item == nullptr || !item->isSelected()) {
        return;
    }
    const int row = lvAttachments->indexOfTopLevelItem(item);
    // takeTopLevelItem detaches the row and delete frees it.
    delete lvAttachments->takeTopLevelItem(row);
    lvAttachments->clearSelection();
    lvAttachments->setCurrentItem(nullptr);
    // The row that moved up into the removed one's place becomes current and selected. For
    // example, removing row 1 of 3 selects the former row 2. Removing the last row leaves nothing
    // selected.
    if (row < lvAttachments->topLevelItemCount()) {
        lvAttachments->setCurrentItem(lvAttachments->topLevelItem(row));
        lvAttachments->topLevelItem(row)->setSelected(true);
    }
    UpdateActions();
}

void TformAttachments::UpdateActions() {
    // Also run by the timer, which catches selection changes made outside these methods.
    btnRemove->setEnabled(!lvAttachments->selectedItems().isEmpty());
}
