/*
 * Runs a modal combo-box dialog listing the names of all the given searches but one, and reports
 * which search was picked. Execute fills the combo and fListed in the same order, so a combo index
 * maps straight to a search pointer. accept checks that the index is valid and stores that search
 * in fSearchChosen.
 */
#include "fChooseSearch.h"

#include "uSearch.h"
#include "uUiHooks.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TformChooseSearch::TformChooseSearch(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("formChooseSearch"));
    setWindowTitle(QStringLiteral("Choose a search"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("All searches"), this));
    cboxSearches = new QComboBox(this);
    cboxSearches->setObjectName(QStringLiteral("cboxSearches"));
    cboxSearches->setMaxVisibleItems(20);
    cboxSearches->setMinimumWidth(260);
    layout->addWidget(cboxSearches);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TformChooseSearch::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TformChooseSearch::Execute(const std::vector<std::shared_ptr<TSearch>>& aSearches,
                                const TSearch* aSearchToSkip) {
    // Cleared on each run, so a cancelled run leaves fSearchChosen null rather than holding an
    // earlier choice.
    fSearchChosen.reset();
    fListed.clear();
    cboxSearches->clear();
    for (const auto& search : aSearches) {
        // This compares identity, so another search with the same name is still listed.
        if (search.get() != aSearchToSkip) {
            fListed.push_back(search);
            cboxSearches->addItem(search->Name());
        }
    }
    // -1 leaves the combo blank when every search was skipped, and accept then refuses it.
    cboxSearches->setCurrentIndex(fListed.empty() ? -1 : 0);
    return exec() == QDialog::Accepted;
}

void TformChooseSearch::accept() {
    const int index = cboxSearches->currentIndex();
    // OK with no valid entry shows a warning and keeps the dialog open.
    if (index < 0 || index >= static_cast<int>(fListed.size())) {
        UiHooks().ShowWarning(QStringLiteral("No search is chosen."));
        return;
    }
    fSearchChosen = fListed.at(static_cast<std::size_t>(index));
    QDialog::accept();
}
