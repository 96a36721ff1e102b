/*
 * Builds the CSV import window: a five-row sample grid of the seven columns, the help text, a
 * separator box and a read-only file box that opens the file chooser when clicked. Execute resets
 * the separator and the file, runs the modal loop and reports whether accept left any accounts in
 * fAccounts; TakeAccounts then hands them over. accept reads the whole file as UTF-8, strips white
 * space from the separator and passes text, separator, existing accounts and services to
 * ParseEmailAccounts. Progress goes to the busy dialog only when one is already up. Any exception
 * empties the list, is shown as a warning and keeps the window open.
 */
#include "fImportEmailAccounts.h"

#include "uEmailAccountsImport.h"
#include "uExceptions.h"
#include "uFileWindows.h"
#include "uUiHooks.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

TformImportEmailAccounts::TformImportEmailAccounts(QWidget* aParent, const TEmailAccounts* aExisting,
                                                   TMessagingServicesPtr aServices)
    : QDialog(aParent)
    , fExisting(aExisting)
    , fServices(std::move(aServices)) {
    setObjectName(QStringLiteral("formImportEmailAccounts"));
    setWindowTitle(QStringLiteral("Import email accounts from CSV"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // Five rows by seven columns, exactly the cells the loop below fills; nothing is editable and
    // both headers are hidden.
    sgCSV = new QTableWidget(5, 7, this);
    sgCSV->setObjectName(QStringLiteral("sgCSV"));
    sgCSV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgCSV->horizontalHeader()->hide();
    sgCSV->verticalHeader()->hide();
    for (int column = 0; column < 7; ++column) {
        // Design widths: 145 for the address column (index 3), 92 for the rest; the same values
        // act as floors after the resize below.
        sgCSV->setColumnWidth(column, column == 3 ? 145 : 92);
    }
    // The Quillpost sample rows show this machine's host name in the host column.
    const QString local = QHostInfo::localHostName();
    for (int row = 0; row < 5; ++row) {
        const QString n = QString::number(row);
        const QStringList cells =
            row < 2 ? QStringList{QStringLiteral("smtp"),
                                  QStringLiteral("smtp-host-") + n,
                                  QStringLiteral("smtp-port-") + n,
                                  QStringLiteral("name-") + n + QStringLiteral("@example.com"),
                                  QStringLiteral("your-password-") + n,
                                  QStringLiteral("yes"),
                                  QStringLiteral("explicit")}
                    : QStringList{QStringLiteral("quillpost"),
                                  local,
                                  QStringLiteral("5587"),
                                  QStringLiteral("name-") + n + QStringLiteral("@example.com"),
                                  QStringLiteral("your-password"),
                                  QString(),
                                  QString()};
        for (int column = 0; column < 7; ++column) {
            // The table takes ownership of each item.
            sgCSV->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        }
    }
    // At least the design widths, wider where this system's font needs it.
    sgCSV->setWordWrap(false);
    // Columns are first sized to their text, then each gets 8 pixels more but never less than its
    // design width: a 100-wide address column becomes max(108, 145) = 145, a 130-wide host column
    // becomes 138.
    sgCSV->resizeColumnsToContents();
    // Starts at 4 for the frame and sums the final column widths, so the minimum width shows every
    // column and the horizontal scroll bar can stay off.
    int width = 4;
    for (int column = 0; column < 7; ++column) {
        sgCSV->setColumnWidth(column, std::max(sgCSV->columnWidth(column) + 8, column == 3 ? 145 : 92));
        width += sgCSV->columnWidth(column);
    }
    sgCSV->setMinimumWidth(width);
    sgCSV->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for five rows of row 0's height plus 4 pixels, so the whole sample shows without a
    // vertical scroll bar.
    sgCSV->setFixedHeight(sgCSV->rowHeight(0) * 5 + 4);
    layout->addWidget(sgCSV);
    lblHelp = new QLabel(
        QStringLiteral("The CSV file has to have 7 columns:\n"
                       "  1. The account type: Quillpost or SMTP (for Quillpost, host and port are those of "
                       "Quillpost, and columns 6 and 7 can be skipped)\n"
                       "  2. The SMTP host\n"
                       "  3. The SMTP port (usually 25, 465 or 587)\n"
                       "  4. The email address or user name\n"
                       "  5. The password\n"
                       "  6. Whether to use an encrypted SSL connection: \"yes\" or \"no\"\n"
                       "  7. The TLS type: one of \"no\", \"implicit\", \"require\" or \"explicit\""),
        this);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setWordWrap(true);
    layout->addWidget(lblHelp);
    auto* form = new QFormLayout;
    edtSeparatorSymbol = new QLineEdit(this);
    edtSeparatorSymbol->setObjectName(QStringLiteral("edtSeparatorSymbol"));
    edtSeparatorSymbol->setMaximumWidth(60);
    form->addRow(QStringLiteral("Symbol used for column separator"), edtSeparatorSymbol);
    auto* fileRow = new QHBoxLayout;
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setReadOnly(true);
    // Clicks on the read-only file box are caught in eventFilter and open the chooser.
    edtFileName->installEventFilter(this);
    btnBrowse = new QPushButton(QStringLiteral("Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(edtFileName);
    fileRow->addWidget(btnBrowse);
    form->addRow(QStringLiteral("Choose the CSV file to import from"), fileRow);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnBrowse, &QPushButton::clicked, this, &TformImportEmailAccounts::Browse);
    connect(btnOk, &QPushButton::clicked, this, &TformImportEmailAccounts::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Execute sets this again on each showing, so an edit made while the window was last open does
    // not carry over.
    edtSeparatorSymbol->setText(DefaultListSeparator());
}

// Clearing first keeps accounts from an earlier showing from being returned. Accepting a file that
// yields no accounts still gives false.
bool TformImportEmailAccounts::Execute() {
    fAccounts.clear();
    edtSeparatorSymbol->setText(DefaultListSeparator());
    edtFileName->clear();
    return exec() == QDialog::Accepted && !fAccounts.empty();
}

std::vector<IEmailAccountPtr> TformImportEmailAccounts::TakeAccounts() {
    // Returns the vector and leaves an empty one, so a second call returns nothing.
    return std::exchange(fAccounts, {});
}

bool TformImportEmailAccounts::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // Returning true swallows the press, so the box never handles the click itself; other events
    // and widgets go on to QDialog's filter.
    if (aWatched == edtFileName && aEvent->type() == QEvent::MouseButtonPress) {
        Browse();
        return true;
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TformImportEmailAccounts::Browse() {
    const QString file =
        ChooseOpenFileName(this, QStringLiteral("Choose the CSV file to import from"),
                           QStringLiteral("CSV (*.csv);;All Files (*)"), QStringLiteral("EmailAccounts"));
    // A cancelled chooser returns an empty name and leaves the earlier file in place.
    if (!file.isEmpty()) {
        edtFileName->setText(file);
        btnOk->setFocus();
    }
}

void TformImportEmailAccounts::accept() {
    IUiHooks& ui = UiHooks();
    const QString fileName = edtFileName->text();
    // Checked before anything else: a blank name or a path that is not a regular file warns and
    // leaves the window open.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        ui.ShowWarning(QStringLiteral("The file you want to import from does NOT exist!"));
        return;
    }
    QString separator = edtSeparatorSymbol->text();
    // Every white-space character goes, e.g. " ; " becomes ";"; an all-blank entry becomes empty
    // and is passed on as is.
    separator.remove(QRegularExpression(QStringLiteral("\\s")));
    // Decided once, so the progress lambda (which copies it) and BusyFinish follow the same
    // choice.
    const bool busy = ui.HasBusyDialog();
    if (busy) {
        ui.BusyExecute(false, false, {});
    }
    // Cleared before parsing, so a failure leaves nothing from an earlier OK.
    fAccounts.clear();
    QString error;
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            throw Exception(QStringLiteral("Could not read the file ") + fileName + QStringLiteral(": ") +
                            file.errorString());
        }
        const QString text = QString::fromUtf8(file.readAll());
        fAccounts =
            ParseEmailAccounts({.Text = text,
                                .Separator = separator,
                                .Existing = fExisting,
                                .Services = fServices,
                                .Progress = [&ui, busy](int aRead, int aLines) {
                                    // Reports the fraction of lines read, e.g. 3 of 12 gives 0.25;
                                    // zero lines reports 1.0 rather than dividing by zero.
                                    if (busy) {
                                        ui.BusyReportProgress(aLines > 0 ? double(aRead) / aLines : 1.0);
                                    }
                                }});
    } catch (...) {
        // Any exception type lands here; the list is emptied, so a file gives all its accounts or
        // none.
        error = CurrentExceptionMessage();
        fAccounts.clear();
    }
    if (busy) {
        // Runs on both the success and the failure path, before any warning is shown.
        ui.BusyFinish();
    }
    if (!error.isEmpty()) {
        ui.ShowWarning(error);
        return;
    }
    // Reached only without an error; closes the window as Accepted.
    QDialog::accept();
}
