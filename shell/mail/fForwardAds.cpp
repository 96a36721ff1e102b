/*
 * Builds a small fixed-size window with an address box, a thumbnails box checked by default and an
 * OK button; Execute prefills the address and runs the modal loop, and the caller reads both
 * widgets afterwards.
 */
#include "fForwardAds.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformForwardAds::TformForwardAds(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("formForwardAds"));
    setWindowTitle(QStringLiteral("Email ads to a friend"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtEmail = new QLineEdit(this);
    edtEmail->setObjectName(QStringLiteral("edtEmail"));
    edtEmail->setMinimumWidth(240);
    form->addRow(QStringLiteral("To this email address"), edtEmail);
    layout->addLayout(form);
    cbIncludeThumbs = new QCheckBox(QStringLiteral("with thumbnails in the message"), this);
    cbIncludeThumbs->setObjectName(QStringLiteral("cbIncludeThumbs"));
    cbIncludeThumbs->setChecked(true);
    layout->addWidget(cbIncludeThumbs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    buttons->addWidget(btnOk);
    layout->addLayout(buttons);
    // There is no Cancel button; closing the window rejects it, so Execute returns false.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

bool TformForwardAds::Execute(const QString& aDefaultEmail) {
    edtEmail->setText(aDefaultEmail);
    return exec() == QDialog::Accepted;
}
