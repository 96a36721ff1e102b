/*
 * Implements a modal dialog that imports proxies from a delimited file. Open resets the result,
 * fills a read-only 5×8 sample grid with the expected column layout and presets the separator from
 * the locale; Execute then runs the dialog. accept checks the path, strips blanks from the
 * separator and reads the file with ReadProxiesFile, optionally driving the busy display. The
 * dialog closes only when the read succeeds; any exception empties fProxies and leaves the dialog
 * open. Callers take the list through Proxies() and may drop it with ClearProxies.
 */
#include "fImportProxies.h"

#include "uExceptions.h"
#include "uFileWindows.h"
#include "uProxiesImport.h"
#include "uUiHooks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// The decimal point decides the separator. With a "," decimal point, numbers would clash with a
// "," separator, so ";" is used. With "." the result is ",".
QString SystemListSeparator() {
    return QLocale::system().decimalPoint() == QStringLiteral(",") ? QStringLiteral(";")
                                                                   : QStringLiteral(",");
}

TformImportProxies::TformImportProxies(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("formImportProxies"));
    setWindowTitle(QStringLiteral("Import proxies"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    sgCSV = new QTableWidget(5, 8, this);
    sgCSV->setObjectName(QStringLiteral("sgCSV"));
    sgCSV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgCSV->horizontalHeader()->hide();
    sgCSV->verticalHeader()->hide();
    // These are pixel widths for the eight sample columns. They add up to
    // 35+45+87+87+135+135+35+35 = 594.
    const int widths[] = {35, 45, 87, 87, 135, 135, 35, 35};
    int total = 0;
    for (int column = 0; column < 8; ++column) {
        sgCSV->setColumnWidth(column, widths[column]);
        total += widths[column];
    }
    // The fixed size fits all eight columns and five rows without scrollbars. Width is 594 plus
    // both frame edges plus 4 px of slack. Height is five default row heights plus the frames and
    // the same slack. The headers are hidden, so they take no room.
    sgCSV->setFixedSize(total + 2 * sgCSV->frameWidth() + 4,
                        5 * sgCSV->verticalHeader()->defaultSectionSize() + 2 * sgCSV->frameWidth() + 4);
    layout->addWidget(sgCSV);

    lblHelp = new QLabel(QStringLiteral("8 columns:\n"
                                        "1. enabled or not (\"yes\" or \"no\")\n"
                                        "2. the proxy type (\"http\", \"socks4\" or \"socks5\")\n"
                                        "3. your proxy IP\n"
                                        "4. your proxy port\n"
                                        "5. the proxy username (leave empty if the proxy doesn't require "
                                        "authentication)\n"
                                        "6. the proxy password (leave empty if the proxy doesn't require "
                                        "authentication)\n"
                                        "7. use the proxy for searching (\"yes\" or \"no\")\n"
                                        "8. use the proxy for emailing, both Quillpost and SMTP (\"yes\" or "
                                        "\"no\")"),
                         this);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    lblHelp->setWordWrap(true);
    layout->addWidget(lblHelp);

    auto* form = new QFormLayout;
    edtSeparatorSymbol = new QLineEdit(this);
    edtSeparatorSymbol->setObjectName(QStringLiteral("edtSeparatorSymbol"));
    edtSeparatorSymbol->setMaximumWidth(60);
    form->addRow(QStringLiteral("Separator symbol"), edtSeparatorSymbol);
    auto* fileRow = new QHBoxLayout;
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setReadOnly(true);
    btnBrowse = new QPushButton(QStringLiteral("Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    // Without auto-default, Enter in the dialog goes to the default OK button rather than Browse.
    btnBrowse->setAutoDefault(false);
    fileRow->addWidget(edtFileName, 1);
    fileRow->addWidget(btnBrowse);
    form->addRow(QStringLiteral("File"), fileRow);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // A mouse press on the read-only file box is routed to the file chooser through eventFilter.
    edtFileName->installEventFilter(this);
    connect(btnBrowse, &QPushButton::clicked, this, &TformImportProxies::ChooseFile);
    // OK calls the overridden accept, which closes the dialog only after the file has been read.
    connect(btnOk, &QPushButton::clicked, this, &TformImportProxies::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TformImportProxies::Open() {
    fProxies.clear();
    // The result code is reset so a dialog reopened after an accepted run does not start out as
    // Accepted.
    setResult(0);
    for (int row = 0; row < 5; ++row) {
        const QString n = QString::number(row);
        // In the sample, rows 0–2 are http, row 3 is socks4 and row 4 is socks5. Column 7 is "yes"
        // for rows 0–2 and "no" for rows 3–4. Column 8 is "no" only in row 1. Row 3, for example,
        // reads yes, socks4, proxy-IP-3 … no, yes.
        const QStringList cells = {QStringLiteral("yes"),
                                   row <= 2   ? QStringLiteral("http")
                                   : row == 3 ? QStringLiteral("socks4")
                                              : QStringLiteral("socks5"),
                                   QStringLiteral("proxy-IP-") + n,
                                   QStringLiteral("proxy-port-") + n,
                                   QStringLiteral("proxy-username-") + n,
                                   QStringLiteral("proxy-password-") + n,
                                   row <= 2 ? QStringLiteral("yes") : QStringLiteral("no"),
                                   row == 1 ? QStringLiteral("no") : QStringLiteral("yes")};
        for (int column = 0; column < 8; ++column) {
            // The table takes ownership of the new item and replaces the one placed by an earlier
            // Open.
            sgCSV->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    edtSeparatorSymbol->setText(SystemListSeparator());
    edtFileName->clear();
}

bool TformImportProxies::Execute() {
    Open();
    // An accepted run that read zero proxies still returns false.
    return exec() == QDialog::Accepted && !fProxies.empty();
}

bool TformImportProxies::eventFilter(QObject* aWatched, QEvent* aEvent) {
    // Entering the file box asks for the file.
    if (aWatched == edtFileName && aEvent->type() == QEvent::MouseButtonPress) {
        ChooseFile();
        // Returning true consumes the press, so the line edit never receives it.
        return true;
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TformImportProxies::ChooseFile() {
    const QString file =
        ChooseOpenFileName(this, QStringLiteral("Import proxies"),
                           QStringLiteral("CSV (*.csv);;All Files (*)"), QStringLiteral("Proxies"));
    // An empty name means the chooser was cancelled, and the previous file name is kept.
    if (!file.isEmpty()) {
        edtFileName->setText(file);
        btnOk->setFocus();
    }
}

void TformImportProxies::accept() {
    IUiHooks& ui = UiHooks();
    const QString fileName = edtFileName->text();
    // A directory also fails this check. The warning is shown and the dialog stays open.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        ui.ShowWarning(kNoFile);
        return;
    }
    QString separator = edtSeparatorSymbol->text();
    // Blanks are stripped, so " ; " becomes ";". A field holding only blanks becomes an empty
    // separator, which is passed on unchanged.
    separator.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    const bool busy = ui.HasBusyDialog();
    if (busy) {
        ui.BusyExecute(false, false, {});
    }
    // The guard runs on every exit below, including the early return after an exception. It closes
    // the busy display only if it was started here and is still visible.
    struct TBusyGuard {
        bool Shown;
        ~TBusyGuard() {
            if (Shown && UiHooks().BusyVisible()) {
                UiHooks().BusyFinish();
            }
        }
    } guard{busy};
    try {
        fProxies = ReadProxiesFile(fileName, separator, [busy](int aRead, int aLines) {
            if (busy) {
                // Progress is the fraction of lines read: 250 of 1000 gives 0.25. A count of zero
                // lines reports 1.0 instead of dividing by zero.
                UiHooks().BusyReportProgress(aLines > 0 ? static_cast<double>(aRead) / aLines : 1.0);
            }
            // Processing events here keeps the dialog repainting and the busy display updating
            // during a long read.
            QCoreApplication::processEvents();
        });
    } catch (...) {
        // Proxies from a partly read file are discarded.
        fProxies.clear();
        ui.ShowWarning(CurrentExceptionMessage());
        return;
    }
    QDialog::accept();
}
