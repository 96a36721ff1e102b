// "Manage alerts": one row per saved search and an editor for the selected search's alert: whether
// the search runs by itself (every few minutes or daily at a time), whether new results are told by
// e-mail or SMS and how often, and the automatic reply with its message (set in the composer) and the
// account the digest goes through (the account editor). Every edit is written into the alert at once;
// the alerts are stored with their searches.
#pragma once

#include "uEmailMessageWithAccounts.h"

#include <QDialog>
#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QTimer;
class TAlert;
class TResellerVisitors;
class TSearch;
class TSession;
class TformSendMail;

// What the window needs of the program around it; every member may stay unset.
struct TAlertsWindowEnv {
    // The composer that sets an auto-reply message (the main window's); unset: a composer of the
    // window's own.
    std::function<TformSendMail&()> Composer;
    // "Global alert settings": the settings window on the notifications page. Unset: the notification
    // page in a dialog of its own.
    std::function<void()> OpenNotificationSettings;
    // The window visitors of a reseller's build.
    const TResellerVisitors* Visitors = nullptr;
};

class TformAlerts : public QDialog {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Manage alerts");
    static inline const QString kNoMessage = QStringLiteral("no message set");
    static inline const QString kChooseAlert = QStringLiteral("Choose an alert to edit");
    static inline const QString kChangeEmailMenu = QStringLiteral("Change email used for notifications");

    TformAlerts(TSession& aSession, TAlertsWindowEnv aEnv, QWidget* aParent = nullptr);
    ~TformAlerts() override;

    // Fills the rows and shows the window modally with aSearch's row selected (the first row when
    // aSearch is null or has none).
    void Execute(const std::shared_ptr<TSearch>& aSearch);
    // Fills the rows and selects as Execute does, without showing (Execute calls it).
    void Prepare(const std::shared_ptr<TSearch>& aSearch);

    // The selected row's search, or null.
    std::shared_ptr<TSearch> SelectedSearch() const;
    // What the window's timer does: the e-mail menu follows the selection, the message label turns
    // red while a message is wanted and none is set.
    void UpdateTimerStates();
    // The enabled states of the editor's controls after a change.
    void UpdateControlStates();

    // ---- Commands (the controls call these; tests may too)
    void btnSetAutoReplyClick();
    void lblChangeEmailClick();
    void actSetAllEnabled(bool aEnabled);
    void actUseMakerEmailExecute();
    void actUseOwnEmailExecute();
    void actGlobalSettingsExecute();

    QListWidget* lvAlerts = nullptr;
    QGroupBox* gbEditAlert = nullptr;
    QCheckBox* cbEnabled = nullptr;
    QGroupBox* gbCheckForNewResults = nullptr;
    QRadioButton* rbCheckInterval = nullptr;
    QSpinBox* seInterval = nullptr;
    QRadioButton* rbCheckAtTime = nullptr;
    QTimeEdit* dtpCheckAtTime = nullptr;
    QGroupBox* gbNotification = nullptr;
    QCheckBox* cbSendToEmail = nullptr;
    QLabel* lblChangeEmail = nullptr;
    QCheckBox* cbSendToSMS = nullptr;
    QGroupBox* gbHowOften = nullptr;
    QRadioButton* rbInstantly = nullptr;
    QRadioButton* rbAtSpecificTime = nullptr;
    QTimeEdit* dtpWhenToSend = nullptr;
    QRadioButton* rbWhenSearchCompletes = nullptr;
    QCheckBox* cbIncludeResults = nullptr;
    QGroupBox* rgMessageLength = nullptr;
    QRadioButton* rbUpTo20 = nullptr;
    QRadioButton* rbUpTo50 = nullptr;
    QRadioButton* rbAllResults = nullptr;
    QCheckBox* cbImageThumbsInEmail = nullptr;
    QCheckBox* cbEnableAutoReply = nullptr;
    QGroupBox* gbAutoReply = nullptr;
    QLabel* lblCurrentAutoReplyMessage = nullptr;
    QPushButton* btnSetAutoReply = nullptr;
    QPushButton* btnMoreOptions = nullptr;
    QPushButton* btnChangeEmail = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* pmMoreOptions = nullptr;
    QMenu* pmChangeEmail = nullptr;
    QAction* actEnableAll = nullptr;
    QAction* actDisableAll = nullptr;
    QAction* actGlobalSettings = nullptr;
    QAction* actUseMakerEmail = nullptr;
    QAction* actUseOwnEmail = nullptr;
    QTimer* tmrStates = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void BuildControls();
    void ConnectEdits();
    void FillRows();
    // Fills the editor from the selected row's alert (or the empty editor with no row).
    void ShowSelected();
    void UpdateEmailMenuTicks(const TAlert& aAlert);
    void UpdateEmailCaption(const TAlert& aAlert);
    void UpdateMessageLabel(const TAlert& aAlert);
    void UpdateRowIcon(QListWidgetItem& aItem);
    void PaintChangeLink(bool aHover);
    // Runs aEdit on the selected alert, unless the editor is being filled or no row is selected.
    void Edit(const std::function<void(TAlert&)>& aEdit);
    TformSendMail& Composer();

    TSession& fSession;
    TAlertsWindowEnv fEnv;
    // The searches of the rows, in row order.
    std::vector<std::weak_ptr<TSearch>> fSearches;
    QString fSmsCaption;
    bool fOpenSettingsAfterClose = false;
    QIcon fEnabledIcon;
    QIcon fDisabledIcon;
    bool fFilling = false;
    TformSendMail* fOwnComposer = nullptr;
};

// The notification page of the settings in a dialog of its own (OK saves it): what "Global alert
// settings" opens while no settings window is bound.
void ExecuteNotificationSettingsDialog(TSession& aSession, QWidget* aParent);
