// The "Network" page of Preferences: the proxies and the forward proxy of the web preview, the
// request pauses and the ways Craigslist pages and contact details are fetched. Changes to the
// forward proxy reach the running proxy process at once.
#pragma once

#include "uSettingsPage.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TformNetworkSettings : public TSettingsPage {
public:
    static inline const QString kSingleProcessWarning = QStringLiteral(
        "Using single process Chrome will reduce memory usage but can cause various other problems. "
        "\r\n\r\nPlease make sure you know why you are activating it!.");
    static inline const QString kRestartNotice =
        QStringLiteral("You have made a change that will take affect after the program is restarted.");
    static inline const QString kTtlFailed =
        QStringLiteral("Could not set the forward proxy TTL. The following error was returned: \r\n\r\n");
    static inline const QString kDisableFailed =
        QStringLiteral("Could not disble the forward proxy. The following error was returned: \r\n\r\n");
    static inline const QString kEnableFailed =
        QStringLiteral("Could not enable the forward proxy. The following error was returned: \r\n\r\n");

    TformNetworkSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv);
    void Init() override;
    // Writes the values, telling the forward proxy of a new TTL and of its switch. A proxy that does
    // not answer is reported in a warning; the values are written all the same.
    void Save() override;

    QSpinBox* seProxyTtlSeconds = nullptr;
    QPushButton* btnProxySettings = nullptr;
    QCheckBox* cbDontUseProxiesForWebPreview = nullptr;
    QCheckBox* cbShowMobileWebPreview = nullptr;
    QSpinBox* seNetworkRequestTimeoutSeconds = nullptr;
    QSpinBox* seContactInfoExtractSeconds = nullptr;
    QCheckBox* cbDisableNetworkCompression = nullptr;
    QCheckBox* cbUseChromeForCraigslistRequests = nullptr;
    QCheckBox* cbUseSingleProcessChrome = nullptr;
    QRadioButton* rbContactInfoExtractDirect = nullptr;
    QRadioButton* rbContactInfoExtractWebBrowser = nullptr;

private:
    // Sends a control request; a reply other than "OK" is shown after aFailedText.
    void Control(const QString& aPathAndQuery, const QString& aFailedText) const;

    const TSettingsWindowEnv& fEnv;
};
