// "Import email accounts from CSV": a sample of the seven columns, the separator and the file.
// OK reads every line; one bad line takes nothing of the file and keeps the window open.
#pragma once

#include "uEmailAccount.h"
#include "uMessagingServices.h"

#include <QDialog>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TEmailAccounts;

class TformImportEmailAccounts : public QDialog {
    Q_OBJECT
public:
    // aExisting: the user's accounts, which a line may not repeat; aServices go to the accounts read.
    TformImportEmailAccounts(QWidget* aParent, const TEmailAccounts* aExisting,
                             TMessagingServicesPtr aServices);

    // Clears the accounts read, shows the window modally; true when accounts were read. The caller
    // adds them to the user's accounts (TakeAccounts).
    bool Execute();
    std::vector<IEmailAccountPtr> TakeAccounts();
    const std::vector<IEmailAccountPtr>& Accounts() const { return fAccounts; }

    QTableWidget* sgCSV = nullptr;
    QLabel* lblHelp = nullptr;
    QLineEdit* edtSeparatorSymbol = nullptr;
    QLineEdit* edtFileName = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void Browse();

    const TEmailAccounts* fExisting;
    TMessagingServicesPtr fServices;
    std::vector<IEmailAccountPtr> fAccounts;
};
