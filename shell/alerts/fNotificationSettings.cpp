/*
 * Implements the notification settings page. The constructor builds the controls, starts a 100 ms
 * state timer and wires the buttons. Init copies the stored gateway, carrier and message-box
 * choice into the controls, and Save copies them back; no other method here writes the settings.
 * UpdateStates runs on each timer tick and on each gateway control's change signal. It enables
 * controls from the chosen gateway and from fTestRunning. A test send sets that flag, calls the
 * relay on a TSimpleThread, and returns to the UI thread through Synch() to clear it and report.
 * fAlive keeps that return from touching a page that has gone.
 */
#include "fNotificationSettings.h"

#include "uExceptions.h"
#include "uGSMNetworks.h"
#include "uLogger.h"
#include "uMailRelay.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSynchronizator.h"
#include "uThreads.h"
#include "uUiHooks.h"
#include "uVSUser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The HTML body of the test e-mail. It matches the HTML content type that StartTestSend sets when
// the e-mail test passes aHtml as true.
QString TestEmailBody() {
    return QStringLiteral("<html><body>") +
           QStringLiteral("<p>This is the test notification e-mail you requested from Quorvane.</p>") +
           QStringLiteral("<p>It shows that notifications of new search results can reach you at this "
                          "address. Each search is set up to notify you from its alert button.</p>") +
           QStringLiteral("<p>This message was sent automatically; please do not reply to it.</p>") +
           QStringLiteral("</body></html>");
}

} // namespace

// selected stays -1 when aNetworks is null or no id matches, and setCurrentIndex(-1) leaves no
// current item. Save then stores id -1 and ChosenGateway returns empty. Only the first match
// counts: with ids 7, 3, 7 and aSelectedId 7, index 0 is selected.
void FillGSMNetworksComboBox(QComboBox& aCombo, const TGSMNetworks* aNetworks, int aSelectedId) {
    aCombo.clear();
    int selected = -1;
    if (aNetworks != nullptr) {
        for (const auto& network : aNetworks->AllNetworks()) {
            aCombo.addItem(network->Name() + QStringLiteral(": ") + network->Address(), network->ID());
            // The domain alone goes under UserRole + 1, so ChosenGateway reads it without
            // splitting the "name: domain" text.
            aCombo.setItemData(aCombo.count() - 1, network->Address(), Qt::UserRole + 1);
            if (selected < 0 && network->ID() == aSelectedId) {
                selected = aCombo.count() - 1;
            }
        }
    }
    aCombo.setCurrentIndex(selected);
}

// Reads no settings: the controls show stored values only after Init.
TformNotificationSettings::TformNotificationSettings(TSession& aSession, QWidget* aParent)
    : QWidget(aParent)
    , fSession(aSession) {
    setObjectName(QStringLiteral("formNotificationSettings"));
    setWindowTitle(kCaption);
    auto* layout = new QVBoxLayout(this);

    gbGateway = new QGroupBox(QStringLiteral("Email-to-SMS service (for SMS delivery)"), this);
    gbGateway->setObjectName(QStringLiteral("gbGateway"));
    auto* gateway = new QVBoxLayout(gbGateway);
    cboxGSMNetwork = new QComboBox(gbGateway);
    cboxGSMNetwork->setObjectName(QStringLiteral("cboxGSMNetwork"));
    cboxGSMNetwork->setMinimumWidth(360);
    cboxGSMNetwork->setMaxVisibleItems(20);
    gateway->addWidget(cboxGSMNetwork);
    cbOtherNetwork = new QCheckBox(QStringLiteral("Use custom Email-to-SMS service"), gbGateway);
    cbOtherNetwork->setObjectName(QStringLiteral("cbOtherNetwork"));
    gateway->addWidget(cbOtherNetwork);
    auto* serviceRow = new QHBoxLayout;
    serviceRow->addSpacing(18);
    serviceRow->addWidget(new QLabel(QStringLiteral("Service URL"), gbGateway));
    edtOtherNetwork = new QLineEdit(gbGateway);
    edtOtherNetwork->setObjectName(QStringLiteral("edtOtherNetwork"));
    edtOtherNetwork->setPlaceholderText(kGatewayExample);
    serviceRow->addWidget(edtOtherNetwork, 1);
    gateway->addLayout(serviceRow);
    auto* tests = new QHBoxLayout;
    btnSendTestEmail = new QPushButton(QStringLiteral("Send test Email"), gbGateway);
    btnSendTestEmail->setObjectName(QStringLiteral("btnSendTestEmail"));
    btnSendTestSMS = new QPushButton(QStringLiteral("Send test SMS message"), gbGateway);
    btnSendTestSMS->setObjectName(QStringLiteral("btnSendTestSMS"));
    tests->addWidget(btnSendTestEmail);
    tests->addWidget(btnSendTestSMS);
    tests->addStretch();
    gateway->addLayout(tests);
    layout->addWidget(gbGateway);

    cbMsgBoxNewResults = new QCheckBox(QStringLiteral("Show message box when there are new results"), this);
    cbMsgBoxNewResults->setObjectName(QStringLiteral("cbMsgBoxNewResults"));
    layout->addWidget(cbMsgBoxNewResults);
    auto* manageRow = new QHBoxLayout;
    btnManageAlerts = new QPushButton(QStringLiteral("Manage alerts && auto-reply"), this);
    btnManageAlerts->setObjectName(QStringLiteral("btnManageAlerts"));
    // Hidden until SetManageAlerts supplies an opener; from then on UpdateManageAlertsButton
    // decides its visibility.
    btnManageAlerts->setVisible(false);
    manageRow->addWidget(btnManageAlerts);
    manageRow->addStretch();
    layout->addLayout(manageRow);
    layout->addStretch();

    tmrStates = new QTimer(this);
    tmrStates->setObjectName(QStringLiteral("tmrStates"));
    // The tick keeps the states current even where no signal fires, such as the end of a test
    // send.
    tmrStates->setInterval(100);
    connect(tmrStates, &QTimer::timeout, this, &TformNotificationSettings::UpdateStates);
    tmrStates->start();

    connect(btnSendTestEmail, &QPushButton::clicked, this, &TformNotificationSettings::btnSendTestEmailClick);
    connect(btnSendTestSMS, &QPushButton::clicked, this, &TformNotificationSettings::btnSendTestSMSClick);
    connect(btnManageAlerts, &QPushButton::clicked, this, [this] {
        if (fOpenAlerts) {
            fOpenAlerts();
        }
        // Visibility is read again after the call, since aAlertsOpen may answer differently once
        // the window has been opened.
        UpdateManageAlertsButton();
    });
    // The states also follow at once, not only on the next tick.
    connect(cbOtherNetwork, &QCheckBox::toggled, this, &TformNotificationSettings::UpdateStates);
    connect(edtOtherNetwork, &QLineEdit::textChanged, this, &TformNotificationSettings::UpdateStates);
    connect(cboxGSMNetwork, &QComboBox::currentIndexChanged, this, &TformNotificationSettings::UpdateStates);
    UpdateStates();
}

// The flag turns false before the member holding it is released. The end of a pending test send
// touches the page only if its weak pointer still locks and the flag reads true.
TformNotificationSettings::~TformNotificationSettings() {
    *fAlive = false;
}

void TformNotificationSettings::SetManageAlerts(std::function<void()> aOpen,
                                                std::function<bool()> aAlertsOpen) {
    fOpenAlerts = std::move(aOpen);
    fAlertsOpen = std::move(aAlertsOpen);
    UpdateManageAlertsButton();
}

void TformNotificationSettings::UpdateManageAlertsButton() {
    // Example: with an opener set and aAlertsOpen returning true, the button hides. With an opener
    // and no aAlertsOpen, it shows.
    btnManageAlerts->setVisible(fOpenAlerts && !(fAlertsOpen && fAlertsOpen()));
}

void TformNotificationSettings::Init() {
    const TSettings& settings = fSession.Settings();
    cbOtherNetwork->setChecked(settings.UseAlternativeGSMNetwork());
    FillGSMNetworksComboBox(*cboxGSMNetwork, fSession.GSMNetworks(), settings.GSMNetworkID());
    edtOtherNetwork->setText(settings.AlternativeGSMNetwork());
    cbMsgBoxNewResults->setChecked(settings.MsgBoxNewResults());
    UpdateManageAlertsButton();
    // Covers values that fired no change signal, such as a check box that was already in its
    // stored state.
    UpdateStates();
}

void TformNotificationSettings::Save() {
    TSettings& settings = fSession.Settings();
    settings.SetUseAlternativeGSMNetwork(cbOtherNetwork->isChecked());
    // With no carrier chosen, -1 is stored. The carrier id is kept even while the custom service
    // is ticked.
    settings.SetGSMNetworkID(cboxGSMNetwork->currentIndex() >= 0 ? cboxGSMNetwork->currentData().toInt()
                                                                 : -1);
    // Stored trimmed, the same form that ChosenGateway and the SMS test use.
    settings.SetAlternativeGSMNetwork(edtOtherNetwork->text().trimmed());
    settings.SetMsgBoxNewResults(cbMsgBoxNewResults->isChecked());
}

QString TformNotificationSettings::ChosenGateway() const {
    if (cbOtherNetwork->isChecked()) {
        return edtOtherNetwork->text().trimmed();
    }
    // Reads the domain that FillGSMNetworksComboBox attached under UserRole + 1.
    return cboxGSMNetwork->currentIndex() >= 0 ? cboxGSMNetwork->currentData(Qt::UserRole + 1).toString()
                                               : QString();
}

void TformNotificationSettings::UpdateStates() {
    const bool custom = cbOtherNetwork->isChecked();
    edtOtherNetwork->setEnabled(custom);
    cboxGSMNetwork->setEnabled(!custom);
    // A ticked custom service with a blank field trims to an empty gateway and disables the SMS
    // test. Example: a field of "  " gives "".
    btnSendTestSMS->setEnabled(!fTestRunning && !ChosenGateway().isEmpty());
    btnSendTestEmail->setEnabled(!fTestRunning);
}

// The user's stored address must be non-empty even though the prompt lets the user type any
// address. The stored address only presets the prompt.
void TformNotificationSettings::btnSendTestEmailClick() {
    if (fTestRunning) {
        return;
    }
    const TVSUser* user = fSession.CurrentUser();
    const QString preset = user != nullptr ? user->EMail().trimmed() : QString();
    if (preset.isEmpty()) {
        UiHooks().ShowWarning(kInvalidEmail);
        return;
    }
    bool ok = false;
    const QString address =
        QInputDialog::getText(this, QStringLiteral("Send test Email"), QStringLiteral("Email address"),
                              QLineEdit::Normal, preset, &ok)
            .trimmed();
    // Cancel ends quietly, while an address emptied in the prompt gets the same warning as a
    // missing one.
    if (!ok) {
        return;
    }
    if (address.isEmpty()) {
        UiHooks().ShowWarning(kInvalidEmail);
        return;
    }
    // Sent as HTML. The failure text ends with a blank line, and the error message is appended
    // after it in the log.
    StartTestSend(
        address, kTestEmailSubject, true, TestEmailBody(),
        QStringLiteral("The mail was NOT sent successfully. \r\nThe following error occured: \r\n\r\n"),
        QStringLiteral("The test message was sent to: ") + address + kCrLf +
            QStringLiteral("It should arrive in your mailbox in a few minutes.") + kCrLf +
            QStringLiteral("Thanks!"));
}

void TformNotificationSettings::btnSendTestSMSClick() {
    if (fTestRunning) {
        return;
    }
    const TVSUser* user = fSession.CurrentUser();
    // With no user, GetNumber gets an empty string. An empty result stops the test with
    // kInvalidPhone before the gateway is checked.
    const QString digits = GetNumber(user != nullptr ? user->Phone() : QString());
    if (digits.isEmpty()) {
        UiHooks().ShowWarning(kInvalidPhone);
        return;
    }
    const QString gateway = ChosenGateway();
    if (gateway.isEmpty()) {
        UiHooks().ShowWarning(kNoCarrier);
        return;
    }
    bool ok = false;
    const QString address =
        QInputDialog::getText(this, QStringLiteral("Send test SMS"), QStringLiteral("Email-to-SMS address"),
                              QLineEdit::Normal, digits + QLatin1Char('@') + gateway, &ok)
            .trimmed();
    // Cancel or an emptied address ends without a warning, unlike the e-mail test.
    if (!ok || address.isEmpty()) {
        return;
    }
    StartTestSend(
        address, kTestSmsSubject, false, kTestSmsBody,
        QStringLiteral("The SMS message was NOT sent successfully. \r\nThe following error occured: \r\n"),
        QStringLiteral("The test SMS message was sent to: ") + address + kCrLf +
            QStringLiteral("You should receive it in a few minutes.") + kCrLf + QStringLiteral("Thanks!"));
}

void TformNotificationSettings::StartTestSend(const QString& aTo, const QString& aSubject, bool aHtml,
                                              const QString& aMessage, const QString& aFailure,
                                              const QString& aSuccess) {
    TRelayMail mail;
    mail.To = aTo;
    mail.Subject = aSubject;
    // HTML sets the content type. Plain text sets only the plain-text flag and leaves Content at
    // its default.
    if (aHtml) {
        mail.Content = cRelayContentHtml;
    } else {
        mail.IsPlainTextOnly = true;
    }
    mail.Message = aMessage;
    // relay and mail are captured by value below, so the worker uses its own copies. Only the
    // error text is shared, through a shared_ptr that the worker writes and the UI thread reads
    // after the worker ends.
    const TRelaySettings relay = RelaySettingsOf(fSession.Settings());
    auto error = std::make_shared<QString>();
    // Set before the thread starts, so both test buttons stay disabled for the whole send and a
    // repeated click returns early.
    fTestRunning = true;
    UpdateStates();
    auto thread = TSimpleThread::Create();
    thread->SetExecuteMethod([relay, mail, error](TNameValueList&) {
        // Only a std::exception is caught here; its message becomes the error text.
        try {
            SendRelayMail(relay, mail);
        } catch (const std::exception&) {
            *error = CurrentExceptionMessage();
        }
    });
    // A weak copy, so the pending end cannot keep the flag alive by itself.
    const std::weak_ptr<bool> alive = fAlive;
    thread->SetOnFinishedMethodAsync([this, alive, error, aFailure, aSuccess](TNameValueList&) {
        Synch().SynchronizeNonBlocking(
            QStringLiteral("TformNotificationSettings.TestSend:frmInfo.Finish"),
            [this, alive, error, aFailure, aSuccess](const QString&) {
                // Closes the busy indicator opened after Start, if it is still shown.
                if (UiHooks().BusyVisible()) {
                    UiHooks().BusyFinish();
                }
                const auto page = alive.lock();
                if (page && *page) {
                    fTestRunning = false;
                    UpdateStates();
                }
                // The error goes to the log only: the main window shows the events on it.
                if (!error->isEmpty()) {
                    Logger().Error(aFailure + *error);
                } else {
                    // Reported even when the page has gone; only the page's own state is guarded
                    // by alive.
                    UiHooks().ShowInformation(aSuccess);
                }
            },
            QString(), 0, false, true, false, false);
    });
    thread->Start();
    // Shown after the thread starts. The end checks BusyVisible, so it finishes the indicator only
    // while it is shown.
    UiHooks().BusyExecute(false, false, nullptr);
}
