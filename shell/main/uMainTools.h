// The main window's commands that open the tool windows: campaign export and import, the settings
// report, the events window (also opened by every warning or error logged), keyboard shortcuts,
// About, checking for and running updates (also at start), and
// the keyword patterns window of the criteria pane.
// It owns those windows; the main window places its commands on the ribbon.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class IInstallerLauncher;
class QAction;
class TformAlerts;
class TformApplicationEvents;
class TformExportCampaigns;
class TformKeyboardShortcuts;
class TformKeywordPatterns;
class TformMain;
class TformSearchWizzard;
class TformSplash;
class TSearch;
class TLogEvent;
class TResellerVisitors;

class TMainTools : public QObject {
    Q_OBJECT
public:
    static inline const QString kUpdateKeySetting = QStringLiteral("UpdateSigningPublicKey");
    static inline const QString kResellerVisitorsSetting = QStringLiteral("ResellerVisitors");

    // aLauncher: starts verified installers (the desktop's handler when none is given).
    explicit TMainTools(TformMain& aMain, std::shared_ptr<IInstallerLauncher> aLauncher = nullptr);
    ~TMainTools() override;

    // Check for updates: compares the service's latest version with this one and offers the update.
    void actCheckForUpgradeExecute();
    // At start: when the service knows a newer version, the new-version notice asks (and answers
    // "No" by itself after a while); "Yes" runs the update. A service that does not answer is only
    // logged.
    void CheckForUpdateAtStart();
    // Downloads, verifies and starts the installer named by the service, then leaves in order.
    void RunUpdate();
    void actExportSearchesToFileExecute();
    void actImportSearchesFromFileExecute();
    void actGenerateProblemReportExecute();
    // "Alerts & auto-reply": the alerts window on the current search, then the automatic runs follow
    // whether some alert is on.
    void actManageAlertsExecute();
    // The alerts window on aSearch (null: the first search), as the command opens it.
    void ShowAlerts(const std::shared_ptr<TSearch>& aSearch);
    // "Wizard": the search wizard over the current search.
    void actWizzardExecute();
    // "New campaign" while the wizard is on: true when the wizard made a campaign (it has a tab).
    bool NewCampaignWizard();
    // The logger's subscriber: warnings and errors open the events window (queued).
    void OnLogEvent(const TLogEvent& aEvent);

    TformAlerts& AlertsWindow();
    bool AlertsWindowOpen() const;
    TformApplicationEvents& EventsWindow();
    TformExportCampaigns& ExportWindow();
    TformKeywordPatterns& KeywordPatternsWindow();
    TformSearchWizzard& WizardWindow();
    const TResellerVisitors& Visitors() const { return *fVisitors; }

    QAction* actExportSearchesToFile = nullptr;
    QAction* actImportSearchesFromFile = nullptr;
    QAction* actGenerateProblemReport = nullptr;
    QAction* actApplicationEvents = nullptr;
    QAction* actKeyboardShorcuts = nullptr;
    QAction* actAbout = nullptr;
    QAction* actCheckForUpgrade = nullptr;
    QAction* actUpdate = nullptr;
    QAction* actWizzard = nullptr;
    QAction* actManageAlerts = nullptr;

    // The new-version notice of the start; true for "Yes". Tests replace it.
    std::function<bool()> NewVersionPrompt;

private:
    QString MakerDownloadPage() const;
    // Setting up alerts, starting the search: what the user ticked on the wizard's last page.
    void WizardFollowUp(const std::shared_ptr<TSearch>& aSearch);

    TformMain& fMain;
    std::shared_ptr<IInstallerLauncher> fLauncher;
    std::unique_ptr<TResellerVisitors> fVisitors;
    QPointer<TformAlerts> fAlerts;
    QPointer<TformApplicationEvents> fEvents;
    QPointer<TformExportCampaigns> fExport;
    QPointer<TformKeywordPatterns> fPatterns;
    QPointer<TformSearchWizzard> fWizard;
};
