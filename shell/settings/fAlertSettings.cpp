#include "fAlertSettings.h"

#include "uGSMNetworks.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

TformAlertSettings::TformAlertSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv)
    : TSettingsPage(aParent)
    , fEnv(aEnv) {
    setObjectName(QStringLiteral("formAlertSettings"));
    auto* layout = new QVBoxLayout(this);
    cbMsgBoxNewResults = new QCheckBox(QStringLiteral("Show a message box when there are new results"), this);
    cbMsgBoxNewResults->setObjectName(QStringLiteral("cbMsgBoxNewResults"));
    layout->addWidget(cbMsgBoxNewResults);

    auto* sms = new QGroupBox(QStringLiteral("Text message (SMS) notifications"), this);
    sms->setObjectName(QStringLiteral("gbSms"));
    auto* form = new QFormLayout(sms);
    cboxGSMNetworks = new QComboBox(sms);
    cboxGSMNetworks->setObjectName(QStringLiteral("cboxGSMNetworks"));
    cboxGSMNetworks->addItem(QStringLiteral("- choose your mobile network -"), -1);
    if (fEnv.GSMNetworks != nullptr) {
        for (const auto& network : fEnv.GSMNetworks->AllNetworks()) {
            cboxGSMNetworks->addItem(network->Name(), network->ID());
        }
    }
    form->addRow(QStringLiteral("Mobile network"), cboxGSMNetworks);
    cbUseAlternativeGSMNetwork = new QCheckBox(
        QStringLiteral("My network is not in the list; send to this email-to-SMS domain:"), sms);
    cbUseAlternativeGSMNetwork->setObjectName(QStringLiteral("cbUseAlternativeGSMNetwork"));
    form->addRow(cbUseAlternativeGSMNetwork);
    edtAlternativeGSMNetwork = new QLineEdit(sms);
    edtAlternativeGSMNetwork->setObjectName(QStringLiteral("edtAlternativeGSMNetwork"));
    edtAlternativeGSMNetwork->setPlaceholderText(QStringLiteral("e.g. sms.example.com"));
    form->addRow(QStringLiteral("Domain"), edtAlternativeGSMNetwork);
    layout->addWidget(sms);
    layout->addStretch();
    connect(cbUseAlternativeGSMNetwork, &QCheckBox::toggled, this, &TformAlertSettings::UpdateEnabling);
}

void TformAlertSettings::UpdateEnabling() {
    const bool alternative = cbUseAlternativeGSMNetwork->isChecked();
    cboxGSMNetworks->setEnabled(!alternative);
    edtAlternativeGSMNetwork->setEnabled(alternative);
}

void TformAlertSettings::Init() {
    const TSettings& settings = *fEnv.Settings;
    cbMsgBoxNewResults->setChecked(settings.MsgBoxNewResults());
    const int index = cboxGSMNetworks->findData(settings.GSMNetworkID());
    cboxGSMNetworks->setCurrentIndex(index >= 0 ? index : 0);
    cbUseAlternativeGSMNetwork->setChecked(settings.UseAlternativeGSMNetwork());
    edtAlternativeGSMNetwork->setText(settings.AlternativeGSMNetwork());
    UpdateEnabling();
}

void TformAlertSettings::Save() {
    TSettings& settings = *fEnv.Settings;
    settings.SetMsgBoxNewResults(cbMsgBoxNewResults->isChecked());
    settings.SetGSMNetworkID(cboxGSMNetworks->currentData().toInt());
    settings.SetUseAlternativeGSMNetwork(cbUseAlternativeGSMNetwork->isChecked());
    settings.SetAlternativeGSMNetwork(edtAlternativeGSMNetwork->text().trimmed());
}
