/*
 * Builds the read-only account page and its change-password link: the boxes are filled from the
 * settings environment on Init, and the button opens an address made from the client area URL and
 * the user's name.
 */
#include "fAccountSettings.h"

#include "uExternalUrl.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

TformAccountSettings::TformAccountSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv)
    : TSettingsPage(aParent)
    , fEnv(aEnv) {
    setObjectName(QStringLiteral("formAccountSettings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each box is created disabled, so the page shows values without letting them be typed over.
    const auto edit = [this](const char* aName) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(aName));
        box->setEnabled(false);
        return box;
    };
    edtUsername = edit("edtUsername");
    edtEmail = edit("edtEmail");
    edtCellPhone = edit("edtCellPhone");
    form->addRow(QStringLiteral("Username"), edtUsername);
    form->addRow(QStringLiteral("Email"), edtEmail);
    form->addRow(QStringLiteral("Cell phone"), edtCellPhone);
    layout->addLayout(form);
    btnChangePassword = new QPushButton(QStringLiteral("Change password"), this);
    btnChangePassword->setObjectName(QStringLiteral("btnChangePassword"));
    layout->addWidget(btnChangePassword, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(btnChangePassword, &QPushButton::clicked, this, [this] { OpenExternalUrl(ChangePasswordUrl()); });
}

void TformAccountSettings::Init() {
    edtUsername->setText(fEnv.UserName);
    edtEmail->setText(fEnv.UserEmail);
    edtCellPhone->setText(fEnv.UserCellPhone);
    // Disabled again after filling, so the boxes stay read-only on every Init.
    for (QLineEdit* box : {edtUsername, edtEmail, edtCellPhone}) {
        box->setEnabled(false);
    }
}

QString TformAccountSettings::ChangePasswordUrl() const {
    // setQuery below replaces any query the client area address already has, so only these four
    // items are sent.
    QUrl url(fEnv.ClientAreaUrl);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("Login"));
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("Login"));
    // Encoded, so a name holding "&" or "#" cannot add keys or cut the address.
    query.addQueryItem(QStringLiteral("username"),
                       QString::fromLatin1(QUrl::toPercentEncoding(fEnv.UserName)));
    query.addQueryItem(QStringLiteral("land"), QStringLiteral("AccountDetails"));
    url.setQuery(query);
    // Returned fully percent-encoded, as a string ready to open.
    return url.toString(QUrl::FullyEncoded);
}
