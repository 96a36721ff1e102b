// What the pages of the Preferences window share: the program pieces they read and tell, and the
// page base with its two steps (fill from the settings, write to the settings).
#pragma once

#include "uForwardProxyControl.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>

class TGSMNetworks;
class TSession;
class TSettings;

struct TSettingsWindowEnv {
    TSettings* Settings = nullptr;
    // The session whose notification settings the "Alerts" page edits and sends tests through.
    TSession* Session = nullptr;
    // "Manage alerts && auto-reply" on the "Alerts" page: opens the alerts window; tells whether it
    // is open. Without them the button stays hidden.
    std::function<void()> OpenAlerts;
    std::function<bool()> AlertsOpen;
    QString ProductName = QStringLiteral("Quorvane");
    // The local user: the start-with-the-desktop entry is this user's; the account page shows it.
    QString UserName;
    QString UserEmail;
    QString UserCellPhone;
    // The maker's client-area page ("/client/" on the maker's site).
    QString ClientAreaUrl;
    // The carriers offered for text messages; none: only the typed gateway.
    const TGSMNetworks* GSMNetworks = nullptr;
    // The running forward proxy, told of changes to its TTL and its switch.
    TForwardProxyControl ForwardProxy;
    // Opens the proxies window.
    std::function<void(QWidget* aParent)> ShowProxies;
    // The results views show aFont (a preview, or the stored font again) and repaint.
    std::function<void(const QFont& aFont)> ApplyResultsFont;
    std::function<void()> RepaintResults;
    // The main window's handler of changed settings, after a save.
    std::function<void()> OnSettingsChanged;
};

class TSettingsPage : public QWidget {
public:
    using QWidget::QWidget;
    // Fills the controls from the settings; unsaved edits of an earlier opening are dropped.
    virtual void Init() = 0;
    // Writes the controls into the settings (in memory; the window stores them afterwards).
    virtual void Save() = 0;
};

// aText with "$product_name$" replaced by the product's name.
inline QString WithProductName(QString aText, const QString& aProductName) {
    return aText.replace(QStringLiteral("$product_name$"), aProductName);
}
