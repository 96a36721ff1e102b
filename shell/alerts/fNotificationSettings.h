// The notification page of the settings: the e-mail-to-SMS gateway (a carrier from the mobile
// networks, or a gateway domain the user types), whether new results open a message box, and test
// sends of an e-mail and an SMS through the mail relay. Whoever shows the page calls Init when it
// shows and Save when the settings are stored; the page writes nothing before Save.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class TGSMNetworks;
class TSession;

// Clears aCombo and adds one item per network of aNetworks in list order, "name: domain", with the
// network's id (Qt::UserRole) and gateway domain (Qt::UserRole + 1) attached; the first network
// whose id is aSelectedId is selected, no item when none matches.
void FillGSMNetworksComboBox(QComboBox& aCombo, const TGSMNetworks* aNetworks, int aSelectedId);

class TformNotificationSettings : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Notification settings");
    static inline const QString kInvalidEmail = QStringLiteral("Your email address is invalid!");
    static inline const QString kInvalidPhone = QStringLiteral("Your phone number is invalid!");
    static inline const QString kNoCarrier = QStringLiteral("Please select a netowk carrier!");
    static inline const QString kTestEmailSubject = QStringLiteral("Notifications Test Email");
    static inline const QString kTestSmsSubject = QStringLiteral("Test message");
    static inline const QString kTestSmsBody = QStringLiteral("This is a test SMS message you requested.");
    // The hint of the custom gateway field.
    static inline const QString kGatewayExample = QStringLiteral("e.g. txt.example-mobile.com");

    explicit TformNotificationSettings(TSession& aSession, QWidget* aParent = nullptr);
    ~TformNotificationSettings() override;

    // Fills the page from the settings and the session's mobile networks.
    void Init();
    // Writes the page's values into the settings (the caller saves the settings).
    void Save();
    // "Manage alerts && auto-reply": aOpen shows the alerts window with no search; aAlertsOpen tells
    // whether it is open now (the button is hidden then, so it is never opened twice). Without
    // aOpen the button stays hidden.
    void SetManageAlerts(std::function<void()> aOpen, std::function<bool()> aAlertsOpen);

    // What the page's timer does: the gateway controls and "Send test SMS message" follow the ticks.
    void UpdateStates();
    void btnSendTestEmailClick();
    void btnSendTestSMSClick();
    // True from the start of a test send until its end has run on the UI thread.
    bool TestRunning() const { return fTestRunning; }
    // The gateway domain the page would send SMS to: the trimmed typed one when the custom service
    // is ticked, else the chosen carrier's; empty when there is none.
    QString ChosenGateway() const;

    QGroupBox* gbGateway = nullptr;
    QComboBox* cboxGSMNetwork = nullptr;
    QCheckBox* cbOtherNetwork = nullptr;
    QLineEdit* edtOtherNetwork = nullptr;
    QPushButton* btnSendTestEmail = nullptr;
    QPushButton* btnSendTestSMS = nullptr;
    QCheckBox* cbMsgBoxNewResults = nullptr;
    QPushButton* btnManageAlerts = nullptr;
    QTimer* tmrStates = nullptr;

private:
    // Sends aMail's fields through the relay on a worker; the end runs on the UI thread.
    void StartTestSend(const QString& aTo, const QString& aSubject, bool aHtml, const QString& aMessage,
                       const QString& aFailure, const QString& aSuccess);
    void UpdateManageAlertsButton();

    TSession& fSession;
    std::function<void()> fOpenAlerts;
    std::function<bool()> fAlertsOpen;
    bool fTestRunning = false;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
