// The main window's "Settings" command: Preferences over the session's settings, with the proxies
// window its Network page opens, and the proxy editor that the account editor offers. It owns
// those windows; the main window places the command on the ribbon.
#pragma once

#include "fProxies.h"
#include "uSettingsPage.h"

#include <QObject>
#include <QPointer>

class QAction;
class TformMain;
class TformSettings;

class TMainSettings : public QObject {
    Q_OBJECT
public:
    TMainSettings(TformMain& aMain, TForwardProxyControl aForwardProxy);
    ~TMainSettings() override;

    // Opens Preferences on the page with tree index aPage (0: General, 3: Alerts); afterwards the
    // results show the stored font.
    void ShowSettings(int aPage);
    // Edits aProxy in the proxy editor; true when the user confirmed.
    bool EditProxy(QWidget* aParent, const std::shared_ptr<TProxy>& aProxy);

    TformSettings& SettingsWindow();
    TSettingsWindowEnv SettingsEnv();
    TProxiesWindowEnv ProxiesEnv() const;

    QAction* actSettings = nullptr;

private:
    TformMain& fMain;
    TForwardProxyControl fForwardProxy;
    QPointer<TformSettings> fSettings;
};
