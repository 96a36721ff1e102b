/*
 * Builds a modal dialog around a single plain-text editor with OK and Cancel. Execute loads the
 * starting text and runs the dialog. GetValue reads the editor afterwards, however the dialog was
 * closed.
 */
#include "fEditTextValue.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformEditTextValue::TformEditTextValue(QWidget* aParent)
    : QDialog(aParent) {
    setObjectName(QStringLiteral("formEditTextValue"));
    setWindowTitle(QStringLiteral("Edit value"));
    setModal(true);
    resize(372, 315);
    auto* layout = new QVBoxLayout(this);
    memoValue = new QPlainTextEdit(this);
    memoValue->setObjectName(QStringLiteral("memoValue"));
    memoValue->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(memoValue);
    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TformEditTextValue::Execute(const QString& aInitValue) {
    memoValue->setPlainText(aInitValue);
    // Focus is set before exec so that typing goes straight into the memo.
    memoValue->setFocus();
    return exec() == QDialog::Accepted;
}

QString TformEditTextValue::GetValue() const {
    // Returns the editor's text whether or not the dialog was accepted, so Execute's result
    // decides whether to use it.
    return memoValue->toPlainText();
}
