/*
 * Builds the network preferences page and moves its values between the widgets and the shared
 * settings object. Init loads the stored values. Save compares several widgets with the stored
 * values before overwriting them, because some changes have side effects. A new proxy TTL, or a
 * flipped preview-proxy switch, is sent at once to the running forward proxy through Control.
 * Changes to the request timeout, the browser-request box, single-process mode or the proxy switch
 * end with one restart notice. The Proxy settings button opens the proxies window through the
 * optional ShowProxies callback in fEnv.
 */
#include "fNetworkSettings.h"

#include "uExceptions.h"
#include "uSettings.h"
#include "uUiHooks.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QCheckBox* NewBox(QWidget* aParent, const char* aName, const QString& aText) {
    auto* box = new QCheckBox(aText, aParent);
    box->setObjectName(QString::fromLatin1(aName));
    return box;
}
// Every spin box starts at 0 with the given maximum, and values outside the range are clamped when
// Init sets them.
QSpinBox* NewSpin(QWidget* aParent, const char* aName, int aMax) {
    auto* spin = new QSpinBox(aParent);
    spin->setObjectName(QString::fromLatin1(aName));
    spin->setRange(0, aMax);
    return spin;
}
} // namespace

TformNetworkSettings::TformNetworkSettings(QWidget* aParent, const TSettingsWindowEnv& aEnv)
    : TSettingsPage(aParent)
    , fEnv(aEnv) {
    setObjectName(QStringLiteral("formNetworkSettings"));
    auto* layout = new QVBoxLayout(this);

    auto* proxies = new QGroupBox(QStringLiteral("Proxies"), this);
    proxies->setObjectName(QStringLiteral("gbProxies"));
    auto* proxiesLayout = new QVBoxLayout(proxies);
    auto* ttl = new QHBoxLayout;
    ttl->addWidget(new QLabel(QStringLiteral("Change proxy each"), proxies));
    seProxyTtlSeconds = NewSpin(proxies, "seProxyTtlSeconds", 60);
    ttl->addWidget(seProxyTtlSeconds);
    ttl->addWidget(new QLabel(QStringLiteral("seconds"), proxies));
    ttl->addStretch();
    btnProxySettings = new QPushButton(QStringLiteral("Proxy settings"), proxies);
    btnProxySettings->setObjectName(QStringLiteral("btnProxySettings"));
    ttl->addWidget(btnProxySettings);
    proxiesLayout->addLayout(ttl);
    cbDontUseProxiesForWebPreview = NewBox(proxies, "cbDontUseProxiesForWebPreview",
                                           QStringLiteral("Don't use proxies in the \"Web Preview\" panel"));
    proxiesLayout->addWidget(cbDontUseProxiesForWebPreview);
    layout->addWidget(proxies);

    cbShowMobileWebPreview = NewBox(this, "cbShowMobileWebPreview",
                                    QStringLiteral("Show mobile Craigslist version in the Web Preview"));
    layout->addWidget(cbShowMobileWebPreview);
    auto* waits = new QGridLayout;
    waits->addWidget(new QLabel(QStringLiteral("Seconds to wait after each network request "), this), 0, 0);
    seNetworkRequestTimeoutSeconds = NewSpin(this, "seNetworkRequestTimeoutSeconds", 120);
    waits->addWidget(seNetworkRequestTimeoutSeconds, 0, 1);
    waits->addWidget(new QLabel(QStringLiteral("Seconds to wait after extracting contact info"), this), 1, 0);
    seContactInfoExtractSeconds = NewSpin(this, "seContactInfoExtractSeconds", 60);
    waits->addWidget(seContactInfoExtractSeconds, 1, 1);
    // The empty third column takes the spare width, which keeps the labels and spin boxes packed
    // to the left.
    waits->setColumnStretch(2, 1);
    layout->addLayout(waits);
    cbDisableNetworkCompression =
        NewBox(this, "cbDisableNetworkCompression",
               QStringLiteral("Disable network compression (helps with leaking memory)"));
    cbUseChromeForCraigslistRequests =
        NewBox(this, "cbUseChromeForCraigslistRequests",
               QStringLiteral("Use Google Chrome to make requests to Craigslist"));
    cbUseSingleProcessChrome =
        NewBox(this, "cbUseSingleProcessChrome", QStringLiteral("Use single-process Chrome"));
    layout->addWidget(cbDisableNetworkCompression);
    layout->addWidget(cbUseChromeForCraigslistRequests);
    layout->addWidget(cbUseSingleProcessChrome);

    auto* method =
        new QGroupBox(QStringLiteral("Method for extracting Craigslist emails / phone numbers"), this);
    method->setObjectName(QStringLiteral("gbContactInfoExtract"));
    auto* methodLayout = new QVBoxLayout(method);
    rbContactInfoExtractDirect = new QRadioButton(QStringLiteral("Directly (faster)"), method);
    rbContactInfoExtractDirect->setObjectName(QStringLiteral("rbContactInfoExtractDirect"));
    rbContactInfoExtractWebBrowser =
        new QRadioButton(QStringLiteral("Using a web browser (less chance of getting IP blocked)"), method);
    rbContactInfoExtractWebBrowser->setObjectName(QStringLiteral("rbContactInfoExtractWebBrowser"));
    methodLayout->addWidget(rbContactInfoExtractDirect);
    methodLayout->addWidget(rbContactInfoExtractWebBrowser);
    layout->addWidget(method);
    layout->addStretch();

    // clicked is emitted only for user clicks, not for setChecked in Init, so loading a stored
    // checked state shows no warning. The warning does not undo the check.
    connect(cbUseSingleProcessChrome, &QCheckBox::clicked, this, [](bool aChecked) {
        if (aChecked) {
            UiHooks().ShowWarning(kSingleProcessWarning);
        }
    });
    connect(btnProxySettings, &QPushButton::clicked, this, [this] {
        // ShowProxies is optional; when it is unset the button does nothing.
        if (fEnv.ShowProxies) {
            fEnv.ShowProxies(this);
        }
    });
}

void TformNetworkSettings::Init() {
    const TSettings& settings = *fEnv.Settings;
    seProxyTtlSeconds->setValue(settings.ProxyTtlSeconds());
    cbDontUseProxiesForWebPreview->setChecked(settings.DontUseProxiesForWebPreview());
    cbShowMobileWebPreview->setChecked(settings.ShowMobileVersionInWebPreview());
    seNetworkRequestTimeoutSeconds->setValue(settings.NetworkRequestTimeoutSeconds());
    seContactInfoExtractSeconds->setValue(settings.ContactInfoExtractionSeconds());
    cbDisableNetworkCompression->setChecked(settings.DisableNetworkCompression());
    cbUseChromeForCraigslistRequests->setChecked(settings.UseChromeForCraigslistRequests());
    cbUseSingleProcessChrome->setChecked(settings.IsCefSingleProcess());
    // Both radio buttons are children of the same group box, so they are auto-exclusive. Checking
    // one unchecks the other, and exactly one is set after Init.
    if (settings.UseBrowserToExtractCraigslistContactInfo()) {
        rbContactInfoExtractWebBrowser->setChecked(true);
    } else {
        rbContactInfoExtractDirect->setChecked(true);
    }
}

// A transport failure becomes a warning. A reply other than kForwardProxyOk becomes an error after
// aFailedText. Neither case throws, so Save carries on and stores the value.
void TformNetworkSettings::Control(const QString& aPathAndQuery, const QString& aFailedText) const {
    QString reply;
    try {
        reply = ForwardProxyControlRequest(fEnv.ForwardProxy, aPathAndQuery);
    } catch (...) {
        // The proxy process reads the stored value when it starts next; saving goes on.
        UiHooks().ShowWarning(CurrentExceptionMessage());
        return;
    }
    if (reply != kForwardProxyOk) {
        UiHooks().ShowError(aFailedText + reply);
    }
}

void TformNetworkSettings::Save() {
    TSettings& settings = *fEnv.Settings;
    // The comparison has to happen before the setter below, which overwrites the stored value.
    // Comparing afterwards would never detect a change.
    const bool timeoutChanged =
        settings.NetworkRequestTimeoutSeconds() != seNetworkRequestTimeoutSeconds->value();
    settings.SetNetworkRequestTimeoutSeconds(seNetworkRequestTimeoutSeconds->value());
    settings.SetContactInfoExtractionSeconds(seContactInfoExtractSeconds->value());
    settings.SetDisableNetworkCompression(cbDisableNetworkCompression->isChecked());

    const bool chromeChanged =
        settings.UseChromeForCraigslistRequests() != cbUseChromeForCraigslistRequests->isChecked();
    settings.SetUseChromeForCraigslistRequests(cbUseChromeForCraigslistRequests->isChecked());
    const bool singleProcessChanged = settings.IsCefSingleProcess() != cbUseSingleProcessChrome->isChecked();
    settings.SetIsCefSingleProcess(cbUseSingleProcessChrome->isChecked());

    // The TTL is sent only when it differs from the stored value, and the stored value is updated
    // afterwards. Changing 30 to 45 sends "/setProxyTtl?45" once; saving again with 45 sends
    // nothing.
    if (seProxyTtlSeconds->value() != settings.ProxyTtlSeconds()) {
        Control(QStringLiteral("/setProxyTtl?") + QString::number(seProxyTtlSeconds->value()), kTtlFailed);
    }
    settings.SetProxyTtlSeconds(seProxyTtlSeconds->value());

    bool proxySwitchChanged = false;
    const bool dontUseProxies = cbDontUseProxiesForWebPreview->isChecked();
    // Checking the box sends "/disable" and unchecking it sends "/enable"; no change sends
    // nothing. A flip also counts toward the restart notice.
    if (dontUseProxies != settings.DontUseProxiesForWebPreview()) {
        proxySwitchChanged = true;
        if (dontUseProxies) {
            Control(QStringLiteral("/disable"), kDisableFailed);
        } else {
            Control(QStringLiteral("/enable"), kEnableFailed);
        }
    }
    settings.SetDontUseProxiesForWebPreview(dontUseProxies);

    settings.SetShowMobileVersionInWebPreview(cbShowMobileWebPreview->isChecked());
    // Only the web-browser radio button is stored; Direct is simply that value being false.
    settings.SetUseBrowserToExtractCraigslistContactInfo(rbContactInfoExtractWebBrowser->isChecked());

    // One notice covers all restart-worthy changes. The TTL, the pause after extraction,
    // compression and the mobile preview never trigger it.
    if (timeoutChanged || chromeChanged || singleProcessChanged || proxySwitchChanged) {
        UiHooks().ShowInformation(kRestartNotice);
    }
}
