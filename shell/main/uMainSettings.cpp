/*
 * Builds the "Settings" action and assembles the environments that the Preferences window, the
 * proxies window and the proxy editor need from the main window's session. The Preferences window
 * is made lazily on first use and tracked through a QPointer, so it is made again if it has been
 * destroyed. Its callbacks hold a QPointer to the main window and do nothing once that window is
 * gone. After Preferences closes, ShowSettings reapplies the stored font to the results views and
 * repaints them.
 */
#include "uMainSettings.h"

#include "fMain.h"
#include "fProxySettings.h"
#include "fSettings.h"
#include "uMainTools.h"
#include "uResultsViews.h"
#include "uSession.h"
#include "uSettings.h"
#include "uVSUser.h"
#include "uViewHelper.h"

#include <QAction>
#include <QStyle>
#include <QUrl>

// Parented to the main window, so this object is deleted along with it.
TMainSettings::TMainSettings(TformMain& aMain, TForwardProxyControl aForwardProxy)
    : QObject(&aMain)
    , fMain(aMain)
    , fForwardProxy(std::move(aForwardProxy)) {
    actSettings = new QAction(QStringLiteral("Settings"), &aMain);
    actSettings->setObjectName(QStringLiteral("actSettings"));
    actSettings->setIcon(aMain.style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    connect(actSettings, &QAction::triggered, this, [this] { ShowSettings(TformSettings::pgGeneral); });
}

TMainSettings::~TMainSettings() = default;

TProxiesWindowEnv TMainSettings::ProxiesEnv() const {
    TSession& session = fMain.MainSession();
    TProxiesWindowEnv env;
    env.Proxies = &session.ProxyContainer();
    env.Store = &session.ObjectStorage();
    env.ForwardProxy = fForwardProxy;
    // The proxy test endpoints are derived from the service base URL in the session settings.
    env.TestEndpoints = DefaultProxyTestEndpoints(session.Settings().ServiceBaseUrl());
    return env;
}

TSettingsWindowEnv TMainSettings::SettingsEnv() {
    TSession& session = fMain.MainSession();
    TSettingsWindowEnv env;
    env.Settings = &session.Settings();
    env.Session = &session;
    env.ProductName = TformMain::kProductName;
    // With no signed-in user, the local user name is used and the email and phone stay empty.
    const TVSUser* user = session.CurrentUser();
    env.UserName = user != nullptr ? user->Name() : TVSUser::LocalUserName();
    env.UserEmail = user != nullptr ? user->EMail() : QString();
    env.UserCellPhone = user != nullptr ? user->Phone() : QString();
    env.ClientAreaUrl =
        QUrl(session.Settings().ServiceBaseUrl()).resolved(QUrl(QStringLiteral("/client/"))).toString();
    env.GSMNetworks = session.GSMNetworks();
    env.ForwardProxy = fForwardProxy;
    // The callbacks below can outlive the main window, so they check this guarded pointer before
    // each use.
    QPointer<TformMain> main(&fMain);
    // Built once here and captured by value, so the proxies window always gets the environment as
    // it was when the Preferences window was made.
    const TProxiesWindowEnv proxies = ProxiesEnv();
    env.ShowProxies = [proxies](QWidget* aParent) {
        TformProxies window(aParent, proxies);
        window.Execute();
    };
    env.ApplyResultsFont = [main](const QFont& aFont) {
        if (main) {
            main->ResultsViews().ViewHelper().SetFont(aFont);
        }
    };
    env.RepaintResults = [main] {
        if (main) {
            main->ResultsViews().ViewHelper().Repaint();
        }
    };
    env.OpenAlerts = [main] {
        if (main) {
            main->Tools().ShowAlerts(nullptr);
        }
    };
    env.AlertsOpen = [main] { return main && main->Tools().AlertsWindowOpen(); };
    env.OnSettingsChanged = [main] {
        if (main) {
            main->OnSettingsChanged();
        }
    };
    return env;
}

// The environment, including the user's name, email and phone, is read only when the window is
// created, not on each later show.
TformSettings& TMainSettings::SettingsWindow() {
    if (!fSettings) {
        fSettings = new TformSettings(&fMain, SettingsEnv());
    }
    return *fSettings;
}

// The font is reapplied however Preferences was closed, so the results always match the stored
// colour settings afterwards.
void TMainSettings::ShowSettings(int aPage) {
    SettingsWindow().Execute(aPage);
    fMain.ResultsViews().ViewHelper().SetFont(
        fMain.MainSession().Settings().ColorSettings().Font().ToQFont());
    fMain.ResultsViews().ViewHelper().Repaint();
}

bool TMainSettings::EditProxy(QWidget* aParent, const std::shared_ptr<TProxy>& aProxy) {
    // A fresh editor on the stack for each call, given only the test endpoints from the proxies
    // environment.
    TformProxySettings editor(aParent, ProxiesEnv().TestEndpoints);
    return editor.Execute(aProxy);
}
