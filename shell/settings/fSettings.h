// "Preferences": a tree of pages on the left (General, Account, Font & Colors, Alerts, Network),
// the chosen page beside it. Opening fills every page from the settings; Save writes every page,
// stores the settings and tells the main window. The window only grows, when a page needs room.
#pragma once

#include "uSettingsPage.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;
class TformAccountSettings;
class TformAlertSettings;
class TformColorSettings;
class TformGeneralSettings;
class TformNetworkSettings;

class TformSettings : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgGeneral = 0, pgAccount = 1, pgColors = 2, pgAlerts = 3, pgNetwork = 4 };
    static constexpr int kClientWidth = 531;
    static constexpr int kClientHeight = 378;

    TformSettings(QWidget* aParent, TSettingsWindowEnv aEnv);
    ~TformSettings() override;

    // Fills the pages and opens on the page with tree index aPageSelected: brought forward when the
    // window is shown already, else shown modally.
    void Execute(int aPageSelected);
    // The first steps of Execute without showing the window.
    void Open(int aPageSelected);
    // "Save": the pages in order, the stored settings, the main window; closes with OK. An error
    // is shown in a warning and the window stays open.
    void Save();
    // The page shown.
    QWidget* CurrentPage() const;
    const TSettingsWindowEnv& Env() const { return fEnv; }

    QTreeWidget* tvSettings = nullptr;
    QStackedWidget* pnlMain = nullptr;
    QWidget* Panel4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* pnlWait = nullptr;

    TformGeneralSettings* formGeneralSettings = nullptr;
    TformAccountSettings* formAccountSettings = nullptr;
    TformColorSettings* formColorSettings = nullptr;
    TformAlertSettings* formAlertSettings = nullptr;
    TformNetworkSettings* formNetworkSettings = nullptr;

public slots:
    // Every way of closing undoes a font that was only previewed.
    void done(int aResult) override;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void ShowPage(int aIndex);
    // The pages in the order they are filled and saved.
    std::vector<TSettingsPage*> PagesInOrder() const;

    TSettingsWindowEnv fEnv;
};
