/*
 * Stacks the options grid and an explanatory note in one column and shows exactly one of them,
 * depending on whether the grid has rows.
 */
#include "uMoreOptionsSection.h"

#include "uSearchOptionsGrid.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kNoOptionsNote =
    QStringLiteral("The options offered here depend on the selected websites and categories. Tick a website "
                   "and a category to see the options it understands.");

} // namespace

TMoreOptionsSection::TMoreOptionsSection() {
    setObjectName(QStringLiteral("cpMoreOptionsBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    fGrid = new TSearchOptionsGrid(this);
    fGrid->setMinimumHeight(300);
    layout->addWidget(fGrid, 1);
    fLblNoOptions = new QLabel(kNoOptionsNote, this);
    fLblNoOptions->setObjectName(QStringLiteral("lblNoCustomOptions"));
    fLblNoOptions->setWordWrap(true);
    fLblNoOptions->setAlignment(Qt::AlignCenter);
    fLblNoOptions->setStyleSheet(QStringLiteral("color: #555; padding: 12px;"));
    layout->addWidget(fLblNoOptions);
}

// Nothing here watches the model, so this must be called again after the grid is refilled.
void TMoreOptionsSection::UpdateControlStates() {
    const bool empty = fGrid->IsEmpty();
    fGrid->setVisible(!empty);
    fLblNoOptions->setVisible(empty);
}
