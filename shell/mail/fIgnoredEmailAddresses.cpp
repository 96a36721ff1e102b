/*
 * The window edits a search's ignored-address list and its two "ignore all" choices. Open binds a
 * TSearch and fills the check boxes and the tree; Close writes the choices back and unbinds it;
 * Execute wraps the modal loop between the two, so the choices reach the search however the window
 * closes. Import adds file lines straight into the search's list and Delete all clears it, both
 * refilling the tree afterwards; Export writes only what the tree shows. Every method that touches
 * the search returns early while none is bound.
 */
#include "fIgnoredEmailAddresses.h"

#include "uExternalUrl.h"
#include "uFileWindows.h"
#include "uHashedStringList.h"
#include "uIgnoredAddresses.h"
#include "uSearch.h"
#include "uUiHooks.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The import and the export of the list share their folder.
const QString kAddressesFileKind = QStringLiteral("IgnoredAddresses");

// The two "ignore all" choices are kept in the list itself as entries that are no address.
bool IsMarker(const QString& aEntry) {
    // Both markers are compared exactly, after FillView has trimmed the entry.
    return aEntry == QLatin1Char('@') + kCraigslistRelayMailDomain ||
           aEntry == QStringLiteral("!@") + kCraigslistRelayMailDomain;
}

} // namespace

TformIgnoredEmailAddresses::TformIgnoredEmailAddresses(QWidget* aParent)
    : QDialog(aParent) {
    setObjectName(QStringLiteral("formIgnoredEmailAddresses"));
    setWindowTitle(QStringLiteral("Ignored email addresses"));
    setModal(true);
    setMinimumSize(334, 445);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("The email addresses listed here have already been \n"
                                           "replied to within this campaign and therefore will be \n"
                                           "ignored from any further automatic or manual replies."),
                            this);
    text->setObjectName(QStringLiteral("lblExplanation"));
    layout->addWidget(text);
    lvEmailAddresses = new QTreeWidget(this);
    lvEmailAddresses->setObjectName(QStringLiteral("lvEmailAddresses"));
    lvEmailAddresses->setRootIsDecorated(false);
    lvEmailAddresses->setHeaderLabels({QStringLiteral("Email address")});
    layout->addWidget(lvEmailAddresses, 1);
    cbIgnoreAllCraigslistAddresses = new QCheckBox(
        QStringLiteral("Also ignore all ") + kCraigslistRelayMailDomain + QStringLiteral(" addresses"), this);
    cbIgnoreAllCraigslistAddresses->setObjectName(QStringLiteral("cbIgnoreAllCraigslistAddresses"));
    cbIgnoreAllNonCraigslistAddresses = new QCheckBox(
        QStringLiteral("Also ignore all non ") + kCraigslistRelayMailDomain + QStringLiteral(" addresses"),
        this);
    cbIgnoreAllNonCraigslistAddresses->setObjectName(QStringLiteral("cbIgnoreAllNonCraigslistAddresses"));
    layout->addWidget(cbIgnoreAllCraigslistAddresses);
    layout->addWidget(cbIgnoreAllNonCraigslistAddresses);
    auto* buttons = new QHBoxLayout;
    btnImport = new QPushButton(QStringLiteral("Import"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnExport = new QPushButton(QStringLiteral("Export"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnDeleteAll = new QPushButton(QStringLiteral("Delete all"), this);
    btnDeleteAll->setObjectName(QStringLiteral("btnDeleteAll"));
    buttons->addWidget(btnImport);
    buttons->addWidget(btnExport);
    buttons->addStretch();
    buttons->addWidget(btnDeleteAll);
    layout->addLayout(buttons);

    connect(btnImport, &QPushButton::clicked, this, [this] {
        // An empty name means the open window was cancelled, and nothing is imported.
        const QString file =
            ChooseOpenFileName(this, QString(), QStringLiteral("TXT file (*.txt)"), kAddressesFileKind);
        if (!file.isEmpty()) {
            ImportFrom(file);
        }
    });
    connect(btnExport, &QPushButton::clicked, this, [this] {
        // The save window starts in the folder kept for this kind, the same one the import uses.
        QFileDialog dialog(this, QString(), FileWindowFolder(kAddressesFileKind),
                           QStringLiteral("TXT files (*.txt)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        // Cancelled or with no file chosen, nothing is written.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return;
        }
        const QString file = dialog.selectedFiles().constFirst();
        RememberFileWindowFolder(kAddressesFileKind, file);
        // The offer to open the file comes only after a successful write; ExportTo reports
        // failures itself.
        if (ExportTo(file) &&
            UiHooks().Confirm(QStringLiteral(
                "Email addresses were succesfully exported. Do you wish to open the file now?"))) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(file));
        }
    });
    connect(btnDeleteAll, &QPushButton::clicked, this, [this] {
        if (UiHooks().ConfirmDefaultNo(
                QStringLiteral("Do you really want to delete all the ignored email addresses?"))) {
            DeleteAll();
        }
    });
}

void TformIgnoredEmailAddresses::Open(TSearch& aSearch) {
    fSearch = &aSearch;
    cbIgnoreAllCraigslistAddresses->setChecked(aSearch.IgnoreAllCraigslistEmailAddresses());
    cbIgnoreAllNonCraigslistAddresses->setChecked(aSearch.IgnoreAllNonCraigslistEmailAddresses());
    // FillView needs fSearch set first; unbound, it leaves the tree empty.
    FillView();
}

void TformIgnoredEmailAddresses::Close() {
    // The flags are written before fSearch is cleared, since WriteFlags does nothing without a
    // bound search.
    WriteFlags();
    fSearch = nullptr;
}

void TformIgnoredEmailAddresses::Execute(TSearch& aSearch) {
    Open(aSearch);
    exec();
    Close();
}

void TformIgnoredEmailAddresses::WriteFlags() {
    if (fSearch == nullptr) {
        return;
    }
    fSearch->SetIgnoreAllCraigslistEmailAddresses(cbIgnoreAllCraigslistAddresses->isChecked());
    fSearch->SetIgnoreAllNonCraigslistEmailAddresses(cbIgnoreAllNonCraigslistAddresses->isChecked());
}

void TformIgnoredEmailAddresses::FillView() {
    lvEmailAddresses->clear();
    if (fSearch == nullptr) {
        return;
    }
    QList<QTreeWidgetItem*> rows;
    // The tree shows each entry trimmed, and the marker entries are left out of it.
    for (const QString& entry : fSearch->IgnoredEmailAddresses().CreateStringsCopy()) {
        const QString address = entry.trimmed();
        if (!IsMarker(address)) {
            rows << new QTreeWidgetItem(QStringList{address});
        }
    }
    lvEmailAddresses->addTopLevelItems(rows);
}

QStringList TformIgnoredEmailAddresses::ShownAddresses() const {
    QStringList addresses;
    for (int row = 0; row < lvEmailAddresses->topLevelItemCount(); ++row) {
        // Export reads the tree, so it writes the trimmed entries without the markers.
        addresses << lvEmailAddresses->topLevelItem(row)->text(0);
    }
    return addresses;
}

void TformIgnoredEmailAddresses::ImportFrom(const QString& aFileName) {
    if (fSearch == nullptr) {
        return;
    }
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        UiHooks().ShowError(QStringLiteral("Could not read the file ") + aFileName + QStringLiteral(": ") +
                            file.errorString());
        return;
    }
    TVHashedStringList& list = fSearch->IgnoredEmailAddresses();
    // An address is there already when an entry matches it as a reply matches it.
    QSet<QString> present;
    // The keys of all present entries, markers included, are collected first, so a file line whose
    // key matches one is skipped.
    for (const QString& entry : list.CreateStringsCopy()) {
        present.insert(IgnoredAddressKey(entry));
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Each line is trimmed and blank lines are skipped.
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !present.contains(IgnoredAddressKey(line))) {
            // The new key is recorded at once, so the same address repeated in the file is added
            // only once: lines b@y, b@y give a single entry.
            present.insert(IgnoredAddressKey(line));
            // Lines go straight into the search's list in file order; closing the window does not
            // undo the import.
            list.Add(line);
        }
    }
    FillView();
}

bool TformIgnoredEmailAddresses::ExportTo(const QString& aFileName) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file as it was.
    QSaveFile file(aFileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&file);
        for (const QString& address : ShownAddresses()) {
            out << address << '\n';
        }
        // The stream's buffered text must reach the file before commit.
        out.flush();
        if (file.commit()) {
            return true;
        }
    }
    // Reached both when opening fails and when commit fails; errorString tells which.
    UiHooks().ShowError(QStringLiteral("Could not write the file ") + aFileName + QStringLiteral(": ") +
                        file.errorString());
    return false;
}

void TformIgnoredEmailAddresses::DeleteAll() {
    if (fSearch == nullptr) {
        return;
    }
    // Clear also drops the two marker entries; WriteFlags right after sets the choices again from
    // the check boxes, so they survive the clear.
    fSearch->IgnoredEmailAddresses().Clear();
    WriteFlags();
    FillView();
}
