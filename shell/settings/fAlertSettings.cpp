/*
 * Wraps the shared notification settings page in a Preferences page, forwarding Init and Save to
 * it.
 */
#include "fAlertSettings.h"

#include "fNotificationSettings.h"

#include <QVBoxLayout>

TformAlertSettings::TformAlertSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv)
    : TSettingsPage(aParent) {
    setObjectName(QStringLiteral("formAlertSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The session is required; the assert checks it only in debug builds.
    Q_ASSERT(aEnv.Session != nullptr);
    formNotificationSettings = new TformNotificationSettings(*aEnv.Session, this);
    // Alert management is offered only when the environment gives a way to open the alerts.
    if (aEnv.OpenAlerts) {
        formNotificationSettings->SetManageAlerts(aEnv.OpenAlerts, aEnv.AlertsOpen);
    }
    layout->addWidget(formNotificationSettings);
}

void TformAlertSettings::Init() {
    formNotificationSettings->Init();
}

void TformAlertSettings::Save() {
    formNotificationSettings->Save();
}
