// "Edit value": a long text value edited in a memo.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TformEditTextValue : public QDialog {
    Q_OBJECT
public:
    explicit TformEditTextValue(QWidget* aParent = nullptr);

    // Shows aInitValue modally with the focus in the memo; true on OK.
    bool Execute(const QString& aInitValue);
    QString GetValue() const;

    QPlainTextEdit* memoValue = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
