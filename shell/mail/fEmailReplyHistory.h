// "Email Reply History": the sent mails, newest first, filtered by day range and campaign name,
// with the selected mail's body, opening its ad and deleting records.
#pragma once

#include "uEmailReplyHistory.h"

#include <QDateTime>
#include <QDialog>
#include <vector>

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TformEmailReplyHistory : public QDialog {
    Q_OBJECT
public:
    TformEmailReplyHistory(QWidget* aParent, TEmailReplyHistory& aHistory);

    // Fills the filter (From: the last day with history, To: now), applies it and shows the window.
    void Execute();
    // The filter's first half, for tests that drive the window without the modal loop.
    void Prepare(const QDateTime& aNow = QDateTime::currentDateTime());
    void ApplyFilter();
    void UpdateActions();
    const std::vector<IEmailReplyHistoryItemPtr>& ListData() const { return fListData; }

    QCheckBox* cbFromDate = nullptr;
    QDateTimeEdit* dtpFromDate = nullptr;
    QCheckBox* cbToDate = nullptr;
    QDateTimeEdit* dtpToDate = nullptr;
    QLineEdit* edtCampaignName = nullptr;
    QPushButton* btnFilter = nullptr;
    QGroupBox* gbMessages = nullptr;
    QTreeWidget* lvHistory = nullptr;
    QPlainTextEdit* memoBody = nullptr;
    QAction* actOpenInBrowser = nullptr;
    QAction* actDeleteSelection = nullptr;
    QAction* actSelectAll = nullptr;

private:
    void RowSelected();
    void DeleteSelection();
    void UpdateCaption();

    TEmailReplyHistory& fHistory;
    std::vector<IEmailReplyHistoryItemPtr> fListData;
};
