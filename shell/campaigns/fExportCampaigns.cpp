/*
 * A modal dialog in which the user ticks campaigns from a given list and picks a file to export
 * them to. Execute fills the list from the searches it is given, with every row ticked, clears
 * what an earlier run left, and blocks in exec. The file comes from Browse, through the ChooseFile
 * callable, started either by the button or by a click on the read-only field. accept keeps the
 * dialog open until at least one campaign is ticked and a file is chosen. After Execute returns,
 * IsCampaignSelected answers by campaign ID.
 */
#include "fExportCampaigns.h"

#include "uFileWindows.h"
#include "uSearch.h"
#include "uUiHooks.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kChooseAFile = QStringLiteral("choose a file");
} // namespace

TformExportCampaigns::TformExportCampaigns(QWidget* aParent)
    : QDialog(aParent) {
    setObjectName(QStringLiteral("formExportCampaigns"));
    setWindowTitle(QStringLiteral("Export campaigns"));
    setModal(true);
    resize(420, 380);
    auto* layout = new QVBoxLayout(this);
    auto* campaigns = new QGroupBox(QStringLiteral("Select the campaigns you wish to export"), this);
    auto* campaignsLayout = new QVBoxLayout(campaigns);
    lvCampaigns = new QListWidget(campaigns);
    lvCampaigns->setObjectName(QStringLiteral("lvCampaigns"));
    lvCampaigns->setToolTip(QStringLiteral("Campaign name"));
    campaignsLayout->addWidget(lvCampaigns);
    layout->addWidget(campaigns, 1);
    layout->addWidget(new QLabel(QStringLiteral("Save the exported campaigns to this file"), this));
    auto* fileRow = new QHBoxLayout;
    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setReadOnly(true);
    edtFileName->setToolTip(kChooseAFile);
    // The field is read-only, so the event filter turns a click on it into a call to Browse.
    edtFileName->installEventFilter(this);
    fileRow->addWidget(edtFileName, 1);
    btnBrowse = new QPushButton(QStringLiteral("Browse"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    fileRow->addWidget(btnBrowse);
    layout->addLayout(fileRow);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TformExportCampaigns::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TformExportCampaigns::Browse);
    layout->addWidget(buttons);
    // Browse treats an unset ChooseFile like a cancelled choice.
    ChooseFile = [this] {
        return ChooseSaveFileName(this, QStringLiteral("Export campaigns"), kFileFilter, kFolderKind);
    };
}

bool TformExportCampaigns::Execute(const std::vector<std::shared_ptr<TSearch>>& aSearches) {
    // Rows are added in the order of fListed, and accept relies on row i matching fListed[i].
    fListed = aSearches;
    fSelectedCampaigns.clear();
    fFileName.clear();
    lvCampaigns->clear();
    for (const auto& search : fListed) {
        auto* item = new QListWidgetItem(search->Name(), lvCampaigns);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    edtFileName->clear();
    edtFileName->setPlaceholderText(kChooseAFile);
    // On Cancel, fSelectedCampaigns stays empty because it was cleared above, so
    // IsCampaignSelected answers false for every ID.
    return exec() == QDialog::Accepted;
}

// This is a linear search of the campaigns ticked when OK was accepted, matched by ID rather than
// by pointer.
bool TformExportCampaigns::IsCampaignSelected(qint32 aID) const {
    return std::any_of(fSelectedCampaigns.begin(), fSelectedCampaigns.end(),
                       [aID](const auto& aSearch) { return aSearch->ID() == aID; });
}

void TformExportCampaigns::Browse() {
    const QString chosen = ChooseFile ? ChooseFile() : QString();
    // An empty result, such as a cancelled chooser, keeps the file chosen before.
    if (chosen.isEmpty()) {
        return;
    }
    edtFileName->setText(chosen);
    // The field shows the name as chosen, but the stored name is trimmed, so a name made only of
    // spaces becomes empty and accept refuses it.
    fFileName = chosen.trimmed();
}

bool TformExportCampaigns::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == edtFileName && aEvent->type() == QEvent::MouseButtonPress) {
        Browse();
        // Returning true consumes the press, so the field does not also handle the click.
        return true;
    }
    return QDialog::eventFilter(aWatched, aEvent);
}

void TformExportCampaigns::accept() {
    fSelectedCampaigns.clear();
    // The loop is bounded by both counts, so a list and fListed of different sizes cannot index
    // past either.
    for (int i = 0; i < lvCampaigns->count() && i < static_cast<int>(fListed.size()); ++i) {
        if (lvCampaigns->item(i)->checkState() == Qt::Checked) {
            fSelectedCampaigns.push_back(fListed.at(static_cast<std::size_t>(i)));
        }
    }
    if (fSelectedCampaigns.empty()) {
        UiHooks().ShowWarning(QStringLiteral("You have to select at least 1 campaign"));
        // Returning without calling QDialog::accept leaves the dialog open so the user can correct
        // the choice.
        return;
    }
    if (fFileName.isEmpty()) {
        UiHooks().ShowWarning(QStringLiteral("Please select a file to store the exported campaigns in"));
        return;
    }
    QDialog::accept();
}
