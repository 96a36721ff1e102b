/*
 * The window lists the records of a TEmailReplyHistory that pass a day-range and campaign-name
 * filter, shows the body of the selected record, opens its ad link and deletes selected records
 * from the history. ApplyFilter rebuilds the tree rows and fListData together while holding the
 * history's lock, so tree row i always matches fListData[i]; every handler that turns a row into a
 * record relies on this shared order. Execute runs Prepare, then the modal loop, then drops the
 * rows and the held records. UpdateActions runs after each change of rows or selection to enable
 * or disable the three actions.
 */
#include "fEmailReplyHistory.h"

#include "uExternalUrl.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

TformEmailReplyHistory::TformEmailReplyHistory(QWidget* aParent, TEmailReplyHistory& aHistory)
    : QDialog(aParent)
    , fHistory(aHistory) {
    setObjectName(QStringLiteral("formEmailReplyHistory"));
    setWindowTitle(QStringLiteral("Email Reply History"));
    setModal(true);
    setMinimumWidth(608);
    auto* layout = new QVBoxLayout(this);

    auto* filter = new QGroupBox(QStringLiteral("Filter"), this);
    filter->setObjectName(QStringLiteral("gbFilter"));
    auto* filterRow = new QHBoxLayout(filter);
    cbFromDate = new QCheckBox(QStringLiteral("From"), filter);
    cbFromDate->setObjectName(QStringLiteral("cbFromDate"));
    dtpFromDate = new QDateTimeEdit(filter);
    dtpFromDate->setObjectName(QStringLiteral("dtpFromDate"));
    dtpFromDate->setCalendarPopup(true);
    // Only the date is shown, since ApplyFilter reads only the date part of each picker.
    dtpFromDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    cbToDate = new QCheckBox(QStringLiteral("To"), filter);
    cbToDate->setObjectName(QStringLiteral("cbToDate"));
    dtpToDate = new QDateTimeEdit(filter);
    dtpToDate->setObjectName(QStringLiteral("dtpToDate"));
    dtpToDate->setCalendarPopup(true);
    dtpToDate->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    connect(cbFromDate, &QCheckBox::toggled, dtpFromDate, &QWidget::setEnabled);
    connect(cbToDate, &QCheckBox::toggled, dtpToDate, &QWidget::setEnabled);
    edtCampaignName = new QLineEdit(filter);
    edtCampaignName->setObjectName(QStringLiteral("edtCampaignName"));
    edtCampaignName->setPlaceholderText(QStringLiteral("all campaigns"));
    edtCampaignName->setToolTip(QStringLiteral("all campaigns"));
    btnFilter = new QPushButton(QStringLiteral("Apply filter"), filter);
    btnFilter->setObjectName(QStringLiteral("btnFilter"));
    filterRow->addWidget(cbFromDate);
    filterRow->addWidget(dtpFromDate);
    filterRow->addWidget(cbToDate);
    filterRow->addWidget(dtpToDate);
    filterRow->addWidget(new QLabel(QStringLiteral("Campaign name"), filter));
    filterRow->addWidget(edtCampaignName, 1);
    filterRow->addWidget(btnFilter);
    layout->addWidget(filter);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    gbMessages = new QGroupBox(QStringLiteral("Messages (0)"), splitter);
    gbMessages->setObjectName(QStringLiteral("gbMessages"));
    auto* messages = new QVBoxLayout(gbMessages);
    lvHistory = new QTreeWidget(gbMessages);
    lvHistory->setObjectName(QStringLiteral("lvHistory"));
    lvHistory->setRootIsDecorated(false);
    lvHistory->setUniformRowHeights(true);
    lvHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvHistory->setHeaderLabels({QStringLiteral("Sent at"), QStringLiteral("From"), QStringLiteral("To"),
                                QStringLiteral("Subject"), QStringLiteral("Campaign"),
                                QStringLiteral("Ad URL")});
    lvHistory->setColumnWidth(0, 200);
    lvHistory->setColumnWidth(1, 150);
    lvHistory->setColumnWidth(2, 150);
    lvHistory->setColumnWidth(3, 160);
    // The right-click menu shows the actions added to the tree further down.
    lvHistory->setContextMenuPolicy(Qt::ActionsContextMenu);
    messages->addWidget(lvHistory);
    auto* body = new QGroupBox(QStringLiteral("Message body"), splitter);
    body->setObjectName(QStringLiteral("gbMessageBody"));
    auto* bodyLayout = new QVBoxLayout(body);
    memoBody = new QPlainTextEdit(body);
    memoBody->setObjectName(QStringLiteral("memoBody"));
    memoBody->setReadOnly(true);
    bodyLayout->addWidget(memoBody);
    splitter->addWidget(gbMessages);
    splitter->addWidget(body);
    // A stretch of 3 to 1 gives the list three quarters of any extra height and the body one
    // quarter.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    actOpenInBrowser = new QAction(QStringLiteral("Open in Web Browser"), this);
    actOpenInBrowser->setObjectName(QStringLiteral("actOpenInBrowser"));
    actDeleteSelection = new QAction(QStringLiteral("Delete selection"), this);
    actDeleteSelection->setObjectName(QStringLiteral("actDeleteSelection"));
    actDeleteSelection->setShortcut(QKeySequence::Delete);
    actSelectAll = new QAction(QStringLiteral("Select All"), this);
    actSelectAll->setObjectName(QStringLiteral("actSelectAll"));
    lvHistory->addActions({actOpenInBrowser, actDeleteSelection, actSelectAll});
    resize(900, 560);

    connect(btnFilter, &QPushButton::clicked, this, &TformEmailReplyHistory::ApplyFilter);
    connect(edtCampaignName, &QLineEdit::returnPressed, this, &TformEmailReplyHistory::ApplyFilter);
    connect(lvHistory, &QTreeWidget::itemSelectionChanged, this, &TformEmailReplyHistory::RowSelected);
    // A double-click goes through the action, so a record with no ad URL (action disabled) opens
    // nothing.
    connect(lvHistory, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (actOpenInBrowser->isEnabled()) {
            actOpenInBrowser->trigger();
        }
    });
    connect(actOpenInBrowser, &QAction::triggered, this, [this] {
        // With no current item, indexOfTopLevelItem gives -1 and the range check skips the call.
        const int row = lvHistory->indexOfTopLevelItem(lvHistory->currentItem());
        if (row >= 0 && row < static_cast<int>(fListData.size())) {
            // Ad links come from web pages: only web addresses are handed to the desktop.
            OpenExternalUrl(fListData[static_cast<std::size_t>(row)]->GetAdURL());
        }
    });
    connect(actDeleteSelection, &QAction::triggered, this, &TformEmailReplyHistory::DeleteSelection);
    connect(actSelectAll, &QAction::triggered, lvHistory, &QTreeWidget::selectAll);
    UpdateActions();
}

void TformEmailReplyHistory::Prepare(const QDateTime& aNow) {
    const QDateTime last = fHistory.GetLastDayWithHistory();
    const bool hasHistory = fHistory.Count() > 0;
    // With records, From starts at the last day with history and is checked; with none, From
    // starts at now and is unchecked. To always starts at now and is checked.
    dtpFromDate->setDateTime(hasHistory ? last : aNow);
    cbFromDate->setChecked(hasHistory);
    // The enabled state is set directly because setChecked emits toggled only when the state
    // changes, so the connected slot would not run when the box already had that state.
    dtpFromDate->setEnabled(hasHistory);
    dtpToDate->setDateTime(aNow);
    cbToDate->setChecked(true);
    dtpToDate->setEnabled(true);
    ApplyFilter();
}

void TformEmailReplyHistory::Execute() {
    Prepare();
    exec();
    // Once the window closes, the rows and the held record pointers are released, so the hidden
    // window keeps no records.
    lvHistory->clear();
    fListData.clear();
}

void TformEmailReplyHistory::ApplyFilter() {
    // From the start of the From day to the end of the To day.
    const QDateTime from = QDateTime(dtpFromDate->date(), QTime(0, 0));
    // The upper bound is midnight after the To day: From 3 May and To 5 May pass stamps from 3 May
    // 00:00 through 6 May 00:00 inclusive, since only stamps strictly before from or strictly
    // after to are dropped.
    const QDateTime to = QDateTime(dtpToDate->date().addDays(1), QTime(0, 0));
    const bool useFrom = cbFromDate->isChecked();
    const bool useTo = cbToDate->isChecked();
    // The campaign text matches as a case-insensitive substring; empty text lets every campaign
    // through.
    const QString campaign = edtCampaignName->text().trimmed();
    const QLocale locale;
    // The body is cleared because rebuilding the rows drops the selection it belonged to.
    memoBody->clear();
    lvHistory->clear();
    fListData.clear();
    // Rows are built under the lock but added to the tree in one call after it is released.
    QList<QTreeWidgetItem*> rows;
    {
        // The history is iterated under its own critical section; the lock ends with this block.
        const TVLock lock(fHistory.CriticalSection());
        for (const IEmailReplyHistoryItemPtr& item : fHistory.History()) {
            const QDateTime stamp = item->GetTimeStamp();
            if ((useFrom && stamp < from) || (useTo && stamp > to) ||
                (!campaign.isEmpty() && !item->GetCampaignName().contains(campaign, Qt::CaseInsensitive))) {
                continue;
            }
            // The record and its row are appended together, which keeps the tree and fListData in
            // the same order.
            fListData.push_back(item);
            // The Sent at column joins the short date and the long time format of the current
            // locale.
            rows << new QTreeWidgetItem(QStringList{locale.toString(stamp.date(), QLocale::ShortFormat) +
                                                        QLatin1Char(' ') +
                                                        locale.toString(stamp.time(), QLocale::LongFormat),
                                                    item->GetFrom(), item->GetDest(), item->GetMsgSubject(),
                                                    item->GetCampaignName(), item->GetAdURL()});
        }
    }
    lvHistory->addTopLevelItems(rows);
    UpdateCaption();
    UpdateActions();
}

void TformEmailReplyHistory::UpdateCaption() {
    // The count is of rows shown after filtering, not of all records in the history.
    gbMessages->setTitle(QStringLiteral("Messages (") + QString::number(lvHistory->topLevelItemCount()) +
                         QStringLiteral(")"));
}

void TformEmailReplyHistory::RowSelected() {
    const QList<QTreeWidgetItem*> selected = lvHistory->selectedItems();
    // With no selection the body empties even when a current item exists; with several rows
    // selected, it shows the current item's body.
    const int row = selected.isEmpty() ? -1 : lvHistory->indexOfTopLevelItem(lvHistory->currentItem());
    memoBody->setPlainText(row >= 0 && row < static_cast<int>(fListData.size())
                               ? fListData[static_cast<std::size_t>(row)]->GetMsgBody()
                               : QString());
    UpdateActions();
}

void TformEmailReplyHistory::UpdateActions() {
    // The current item counts only while it is selected; otherwise row is -1 and opening is
    // disabled.
    const int row = lvHistory->currentItem() != nullptr && lvHistory->currentItem()->isSelected()
                        ? lvHistory->indexOfTopLevelItem(lvHistory->currentItem())
                        : -1;
    // Opening also needs a non-empty ad URL on that record.
    actOpenInBrowser->setEnabled(row >= 0 && row < static_cast<int>(fListData.size()) &&
                                 !fListData[static_cast<std::size_t>(row)]->GetAdURL().isEmpty());
    actSelectAll->setEnabled(lvHistory->topLevelItemCount() > 0);
    actDeleteSelection->setEnabled(!lvHistory->selectedItems().isEmpty());
}

void TformEmailReplyHistory::DeleteSelection() {
    {
        const TVLock lock(fHistory.CriticalSection());
        // Rows are visited from the last down, so erasing from fListData and the tree never shifts
        // rows not yet visited: with rows 1 and 3 selected, 3 goes first and row 1 still points at
        // its own record.
        for (int row = lvHistory->topLevelItemCount() - 1; row >= 0; --row) {
            if (!lvHistory->topLevelItem(row)->isSelected()) {
                continue;
            }
            // The record is removed from the history itself, under the same lock, not only from
            // the view.
            fHistory.Remove(fListData[static_cast<std::size_t>(row)]);
            fListData.erase(fListData.begin() + row);
            delete lvHistory->takeTopLevelItem(row);
        }
    }
    UpdateCaption();
    // RowSelected refreshes the body for what is still selected and re-enables the actions.
    RowSelected();
}
