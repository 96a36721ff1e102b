// "Email ads to a friend": the address the checked ads are mailed to, with or without thumbnails.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TformForwardAds : public QDialog {
    Q_OBJECT
public:
    explicit TformForwardAds(QWidget* aParent = nullptr);

    // True on OK; the caller then reads edtEmail and cbIncludeThumbs.
    bool Execute(const QString& aDefaultEmail);

    QLineEdit* edtEmail = nullptr;
    QCheckBox* cbIncludeThumbs = nullptr;
    QPushButton* btnOk = nullptr;
};
