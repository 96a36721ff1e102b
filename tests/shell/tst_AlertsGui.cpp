// The alerts window and the notification page over a started session: which row opens, the editor's
// control states, how each edit lands in the alert, the warnings of the test sends in their order;
// against real peers, an alert edited in the window and stored with its search comes back in a new
// session, the auto-reply message set in the composer and the digest account in the account editor
// with it, and the test sends reach a local relay stand-in.
#include "GuiTestSupport.h"
#include "LeftQueuedCalls.h"
#include "LogWatch.h"
#include "RelayTestStub.h"
#include "SessionTestSupport.h"
#include "fAlerts.h"
#include "fEmailAccount.h"
#include "fNotificationSettings.h"
#include "fSendMail.h"
#include "uAlert.h"
#include "uEmailAccounts.h"
#include "uGSMNetworks.h"
#include "uOleDate.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uVSUser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

using namespace sessiontest;
using namespace std::chrono_literals;

namespace {

// Looks up a field of a recorded relay post by name; a field the post lacks gives an empty string,
// so a check against "" passes whether the field was sent empty or not sent at all.
QString FieldText(const TRelayPost& aPost, const char* aName) {
    const auto found = aPost.Fields.find(aName);
    return found == aPost.Fields.end() ? QString() : QString::fromStdString(found->second);
}
// Decodes the field's text as Base64 and reads the bytes as UTF-8; a missing field decodes to an
// empty string, because FieldText already gives one.
QString Base64Field(const TRelayPost& aPost, const char* aName) {
    return QString::fromUtf8(QByteArray::fromBase64(FieldText(aPost, aName).toUtf8()));
}

// A click as the user makes it: nothing on a greyed control.
void Click(QAbstractButton* aButton) {
    // ASSERT_NE in a void helper returns only from the helper, so a null button fails the test and
    // skips this click, but the calling test goes on to its next line.
    ASSERT_NE(aButton, nullptr);
    aButton->click();
}

// Answers the next text prompt with aText (cancelled when aCancel), noting "title: label [preset]".
std::function<void(QWidget&)> AnswerPrompt(const QString& aText, QStringList* aPrompts,
                                           bool aCancel = false) {
    // The answer keeps copies of the text and flag and the prompts pointer, so the list the
    // pointer names must outlive the answerer. Any modal that is not a QInputDialog is closed
    // unanswered so the test does not block on it.
    return [aText, aPrompts, aCancel](QWidget& aDialog) {
        auto* input = qobject_cast<QInputDialog*>(&aDialog);
        if (input == nullptr) {
            aDialog.close();
            return;
        }
        if (aPrompts != nullptr) {
            *aPrompts << input->windowTitle() + QStringLiteral(": ") + input->labelText() +
                             QStringLiteral(" [") + input->textValue() + QLatin1Char(']');
        }
        // The text is typed even when the dialog is then cancelled, so a cancelled prompt shows
        // that a typed value is thrown away rather than never entered.
        input->setTextValue(aText);
        if (aCancel) {
            input->reject();
        } else {
            input->accept();
        }
    };
}

// Each test gets its own started session; the alerts window is made only when a test asks for it
// and lives until TearDown or a restart.
class AlertsTestBase : public SessionTestBase {
protected:
    void SetUp() override {
        SessionTestBase::SetUp();
        fSession = NewSession();
        StartAndWait(*fSession);
    }
    // The window is dropped first because it was built over the session it refers to; queued calls
    // the session left behind are dropped after it finishes and before the base class tears down.
    void TearDown() override {
        fAlerts.reset();
        if (fSession) {
            fSession->FinishSession(false, false);
            fSession.reset();
        }
        DropLeftQueuedCalls();
        SessionTestBase::TearDown();
    }

    // New searches are appended to the session's list, and the tests rely on that order: the row
    // of a search in the window is its place in the order of these calls.
    TSearchPtr AddSearch(const QString& aName) {
        const TSearchPtr search = fSession->MySearches().AddNewSearch();
        search->SetName(aName);
        return search;
    }
    // Made once per test at a fixed size, so each screenshot of it has the same dimensions; later
    // calls return the same window.
    TformAlerts& Alerts() {
        if (!fAlerts) {
            fAlerts = std::make_unique<TformAlerts>(*fSession, TAlertsWindowEnv());
            fAlerts->resize(780, 560);
        }
        return *fAlerts;
    }
    // The recorded message boxes as "kind: text", e.g. "warning: Your email address is invalid!".
    QStringList Shown() const { return fHooks->Shown(); }

    std::unique_ptr<TSession> fSession;
    std::unique_ptr<TformAlerts> fAlerts;
};

class AlertsGui : public AlertsTestBase {};

TEST_F(AlertsGui, TheWindowOpensOnTheGivenSearchElseTheFirstAndWithoutSearchesOffersNothingToEdit) {
    TformAlerts& window = Alerts();
    // With no searches the window has no rows, and the editor shows its empty-state title with its
    // controls greyed.
    window.Prepare(nullptr);
    EXPECT_EQ(window.lvAlerts->count(), 0);
    EXPECT_EQ(window.gbEditAlert->title(), "Choose an alert to edit");
    EXPECT_FALSE(window.cbEnabled->isEnabled());
    EXPECT_FALSE(window.cbEnabled->isChecked());
    EXPECT_FALSE(window.gbNotification->isEnabled());
    EXPECT_EQ(window.cbSendToEmail->text(), "Email");
    EXPECT_EQ(window.lblCurrentAutoReplyMessage->text(), "no message set");
    EXPECT_FALSE(window.btnChangeEmail->isEnabled());
    SaveScreenshot(window, QStringLiteral("alerts-no-searches"));

    AddSearch(QStringLiteral("Road bikes"));
    const TSearchPtr kayaks = AddSearch(QStringLiteral("Kayaks"));
    AddSearch(QStringLiteral("Pianos"));
    // An empty address gives the caption "Email (n/a)" and leaves the maker's account chosen.
    AlertOf(*kayaks).SetEmail(QString());
    // Searches are listed in the order they were added, so Kayaks, added second, is row 1.
    window.Prepare(kayaks);
    ASSERT_EQ(window.lvAlerts->count(), 3);
    EXPECT_EQ(window.lvAlerts->item(2)->text(), "Pianos");
    EXPECT_EQ(window.lvAlerts->currentRow(), 1);
    EXPECT_EQ(window.SelectedSearch(), kayaks);
    EXPECT_EQ(window.gbEditAlert->title(), "Edit alert \"Kayaks\"");
    EXPECT_EQ(window.cbSendToEmail->text(), "Email (n/a)");
    EXPECT_TRUE(window.btnChangeEmail->isEnabled());
    EXPECT_TRUE(window.actUseMakerEmail->isChecked());
    EXPECT_FALSE(window.actUseOwnEmail->isChecked());

    // Without a search the first row is selected.
    window.Prepare(nullptr);
    EXPECT_EQ(window.lvAlerts->currentRow(), 0);
    EXPECT_EQ(window.gbEditAlert->title(), "Edit alert \"Road bikes\"");
    // A new alert is off, so its editor is greyed below the auto-search box.
    EXPECT_TRUE(window.cbEnabled->isEnabled());
    EXPECT_FALSE(window.gbNotification->isEnabled());
}

// Which controls are enabled for each combination of the ticks that rule them.
TEST_F(AlertsGui, ControlsFollowAutoSearchAndTheTicksThatRuleThem) {
    AddSearch(QStringLiteral("Road bikes"));
    TformAlerts& window = Alerts();
    window.Prepare(nullptr);

    // One row of the table: the six ticks to set, and the names of the controls expected to be
    // enabled once they are set.
    struct TCase {
        bool On, Email, Sms, AtTime, Daily, AutoReply;
        QStringList Enabled;
    };
    // Enabled in every row, even while auto-search is off.
    const QStringList always{"cbEnabled"};
    // Enabled whenever auto-search is on, whatever else is ticked.
    const QStringList ofOn{"gbNotification", "cbSendToEmail",     "cbSendToSMS", "rbCheckInterval",
                           "rbCheckAtTime",  "cbEnableAutoReply", "gbAutoReply"};
    // Enabled only in the rows where email, SMS or both are ticked; the row with neither leaves
    // them greyed.
    const QStringList howOften{"rbInstantly", "rbAtSpecificTime", "rbWhenSearchCompletes", "rgMessageLength"};
    // Read the rows as follows. Email adds the thumbnails box, SMS adds "include results", Daily
    // swaps seInterval for dtpCheckAtTime, AtTime adds dtpWhenToSend, and AutoReply adds
    // btnSetAutoReply. For example, the SMS-only daily row gives always, ofOn, howOften,
    // dtpCheckAtTime and cbIncludeResults.
    const std::vector<TCase> cases{
        // Off: everything but the box itself, whatever else is ticked.
        {false, true, true, true, true, true, always},
        {true, false, false, false, false, false, always + ofOn + QStringList{"seInterval"}},
        {true, true, false, false, false, false,
         always + ofOn + howOften + QStringList{"seInterval", "cbImageThumbsInEmail"}},
        {true, false, true, false, true, false,
         always + ofOn + howOften + QStringList{"dtpCheckAtTime", "cbIncludeResults"}},
        {true, true, true, true, false, true,
         always + ofOn + howOften +
             QStringList{"seInterval", "cbImageThumbsInEmail", "cbIncludeResults", "dtpWhenToSend",
                         "btnSetAutoReply"}},
        // The send time follows its choice even while neither way of sending is ticked.
        {true, false, false, true, false, false, always + ofOn + QStringList{"seInterval", "dtpWhenToSend"}},
    };
    // Every control whose state is checked: the union of all the rows. A control not named here is
    // not checked.
    const QStringList ruled =
        always + ofOn + howOften + QStringList{"seInterval",       "dtpCheckAtTime", "cbImageThumbsInEmail",
                                               "cbIncludeResults", "dtpWhenToSend",  "btnSetAutoReply"};
    for (const TCase& row : cases) {
        // The ticks first with auto-search on (a greyed box takes no click), then auto-search.
        window.cbEnabled->setChecked(true);
        window.cbSendToEmail->setChecked(row.Email);
        window.cbSendToSMS->setChecked(row.Sms);
        (row.AtTime ? window.rbAtSpecificTime : window.rbInstantly)->setChecked(true);
        (row.Daily ? window.rbCheckAtTime : window.rbCheckInterval)->setChecked(true);
        window.cbEnableAutoReply->setChecked(row.AutoReply);
        // Auto-search is set last, so a row with it off is reached from a state in which every
        // other tick took effect.
        window.cbEnabled->setChecked(row.On);
        QStringList enabled;
        for (const QString& name : ruled) {
            // Controls are found by object name; a name with no widget fails the check and is not
            // counted as enabled.
            auto* widget = window.findChild<QWidget*>(name);
            EXPECT_NE(widget, nullptr) << name.toStdString();
            if (widget != nullptr && widget->isEnabled()) {
                enabled << name;
            }
        }
        // Both lists are sorted, so the order of the ruled names does not matter.
        QStringList expected = row.Enabled;
        expected.sort();
        enabled.sort();
        EXPECT_EQ(enabled, expected) << "on " << row.On << " email " << row.Email << " sms " << row.Sms;
    }

    // Auto-search off then on again: "Set auto-reply message" waits for the auto-reply tick.
    window.cbEnabled->setChecked(true);
    window.cbEnableAutoReply->setChecked(false);
    EXPECT_FALSE(window.btnSetAutoReply->isEnabled());
    // Called directly so the label's style reflects the current ticks before it is read; with
    // auto-reply unticked no style is set.
    window.UpdateTimerStates();
    EXPECT_TRUE(window.lblCurrentAutoReplyMessage->styleSheet().isEmpty());
    Click(window.cbEnableAutoReply);
    EXPECT_TRUE(window.btnSetAutoReply->isEnabled());
    // A message is wanted and none is set: the label turns red.
    window.UpdateTimerStates();
    EXPECT_TRUE(window.lblCurrentAutoReplyMessage->styleSheet().contains(QStringLiteral("red")));
}

TEST_F(AlertsGui, EveryEditLandsInTheAlertAtOnceAndShowingAnAlertSelectsItsChoices) {
    const TSearchPtr bikes = AddSearch(QStringLiteral("Road bikes"));
    const TSearchPtr boats = AddSearch(QStringLiteral("Boats"));
    TformAlerts& window = Alerts();
    window.Prepare(bikes);
    TAlert& alert = AlertOf(*bikes);

    // Auto-search first: the notification controls are greyed until it is on, and a click on a
    // greyed control does nothing.
    Click(window.cbEnabled);
    EXPECT_TRUE(alert.Enabled());
    Click(window.cbSendToEmail);
    Click(window.cbSendToSMS);
    Click(window.cbIncludeResults);
    Click(window.cbImageThumbsInEmail);
    EXPECT_TRUE(alert.SendToEmail());
    EXPECT_TRUE(alert.SendToSMS());
    EXPECT_TRUE(alert.IncludeResults());
    EXPECT_FALSE(alert.ImageThumbsInEmail());

    // How often, with the send time of the picker.
    window.dtpWhenToSend->setTime(QTime(7, 30));
    Click(window.rbAtSpecificTime);
    EXPECT_EQ(alert.HowOften(), hoDaily);
    EXPECT_EQ(alert.SendAt().time(), QTime(7, 30));
    window.dtpWhenToSend->setTime(QTime(8, 15));
    EXPECT_EQ(alert.SendAt().time(), QTime(8, 15));
    Click(window.rbWhenSearchCompletes);
    EXPECT_EQ(alert.HowOften(), hoWhenSearchCompletes);
    Click(window.rbInstantly);
    EXPECT_EQ(alert.HowOften(), hoInstantly);

    // Message length: 20, 50 and all (0).
    const std::vector<std::pair<QRadioButton*, int>> lengths{
        {window.rbUpTo20, 20}, {window.rbUpTo50, 50}, {window.rbAllResults, 0}};
    for (const auto& [choice, length] : lengths) {
        Click(choice);
        EXPECT_EQ(alert.MessageLength(), length) << choice->text().toStdString();
    }

    // Daily at a time of day: only the time is kept, on the first stored day.
    Click(window.rbCheckAtTime);
    EXPECT_FALSE(alert.IsCheckIntervalMinutes());
    window.dtpCheckAtTime->setTime(QTime(6, 45));
    // The stored check time is the day that OLE date 0 converts to, plus 6h45m, which is 6*3600 +
    // 45*60 = 24300 seconds.
    EXPECT_EQ(alert.CheckTime(), OleDateToDateTime(0).addSecs(6 * 3600 + 45 * 60));
    Click(window.rbCheckInterval);
    EXPECT_TRUE(alert.IsCheckIntervalMinutes());
    window.seInterval->setValue(60);
    EXPECT_EQ(alert.IntervalMinutes(), 60);
    // The interval cannot go below a minute (0 would run the search without pause).
    window.seInterval->setValue(0);
    // A value of 0 is stored as 1.
    EXPECT_EQ(alert.IntervalMinutes(), 1);

    // Another row shows its own alert; nothing of the first leaks into it.
    AlertOf(*boats).SetMessageLength(50);
    AlertOf(*boats).SetHowOften(hoDaily);
    window.lvAlerts->setCurrentRow(1);
    EXPECT_TRUE(window.rbUpTo50->isChecked());
    EXPECT_TRUE(window.rbAtSpecificTime->isChecked());
    EXPECT_FALSE(window.cbEnabled->isChecked());
    EXPECT_FALSE(AlertOf(*boats).Enabled());
    // The first alert keeps the 0 that "All results" set in the loop above; showing another row
    // did not change it.
    EXPECT_EQ(alert.MessageLength(), 0);
    // A length the window does not offer selects no choice, and showing it changes nothing.
    AlertOf(*boats).SetMessageLength(10);
    // Leaving the row and coming back makes the window show the second alert again, now with a
    // length of 10.
    window.lvAlerts->setCurrentRow(0);
    window.lvAlerts->setCurrentRow(1);
    EXPECT_FALSE(window.rbUpTo20->isChecked() || window.rbUpTo50->isChecked() ||
                 window.rbAllResults->isChecked());
    EXPECT_EQ(AlertOf(*boats).MessageLength(), 10);

    // The menu items for all alerts, with the row pictures.
    window.actEnableAll->trigger();
    EXPECT_TRUE(AlertOf(*bikes).Enabled() && AlertOf(*boats).Enabled());
    EXPECT_TRUE(window.cbEnabled->isChecked());
    window.actDisableAll->trigger();
    EXPECT_FALSE(AlertOf(*bikes).Enabled() || AlertOf(*boats).Enabled());
    EXPECT_FALSE(window.cbEnabled->isChecked());
    // Disabling all also greys the notification group of the alert shown.
    EXPECT_FALSE(window.gbNotification->isEnabled());
}

TEST_F(AlertsGui, TheChangeLinkTakesOnlyANonEmptyAddress) {
    const TSearchPtr bikes = AddSearch(QStringLiteral("Road bikes"));
    AlertOf(*bikes).SetEmail(QStringLiteral("old@example.com"));
    TformAlerts& window = Alerts();
    window.Prepare(bikes);
    EXPECT_EQ(window.cbSendToEmail->text(), "Email (old@example.com)");
    // The link is red under the mouse and blue otherwise, grey while the editor is.
    EXPECT_TRUE(window.lblChangeEmail->styleSheet().contains(QStringLiteral("gray")));
    Click(window.cbEnabled);
    // The local, scene and global positions are all (2,2), a point inside the label.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(window.lblChangeEmail, &enter);
    EXPECT_TRUE(window.lblChangeEmail->styleSheet().contains(QStringLiteral("red")));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window.lblChangeEmail, &leave);
    EXPECT_TRUE(window.lblChangeEmail->styleSheet().contains(QStringLiteral("blue")));
    QStringList prompts;
    {
        // An answer of only spaces is refused, and the old address stays.
        TModalAnswerer answer(AnswerPrompt(QStringLiteral("   "), &prompts));
        window.lblChangeEmailClick();
    }
    {
        // A valid address typed and then cancelled is not taken either.
        TModalAnswerer answer(AnswerPrompt(QStringLiteral("new@example.com"), &prompts, true));
        window.lblChangeEmailClick();
    }
    EXPECT_EQ(AlertOf(*bikes).Email(), "old@example.com");
    {
        // The spaces around the text are trimmed; a list of addresses separated by semicolons is
        // kept as typed.
        TModalAnswerer answer(AnswerPrompt(QStringLiteral(" me@example.com; you@example.com "), &prompts));
        window.lblChangeEmailClick();
    }
    EXPECT_EQ(AlertOf(*bikes).Email(), "me@example.com; you@example.com");
    EXPECT_EQ(window.cbSendToEmail->text(), "Email (me@example.com; you@example.com)");
    // All three prompts were shown, including the refused and the cancelled ones; each shows the
    // address stored at that time as its preset.
    ASSERT_EQ(prompts.size(), 3);
    EXPECT_EQ(prompts[0], "Change email for this search: Enter new email [old@example.com]");
}

TEST_F(AlertsGui, TheCarrierListAndTheSavedGatewaySettings) {
    const TGSMNetworks* networks = fSession->GSMNetworks();
    ASSERT_NE(networks, nullptr);
    // At least two networks are needed so that selecting a network other than the first can be
    // seen.
    ASSERT_GE(networks->AllNetworks().size(), 2u);
    const TGSMNetwork& second = *networks->AllNetworks()[1];

    QComboBox combo;
    // Items read "name: address" in list order, and the item whose network has the given id is
    // selected.
    FillGSMNetworksComboBox(combo, networks, second.ID());
    ASSERT_EQ(combo.count(), static_cast<int>(networks->AllNetworks().size()));
    EXPECT_EQ(combo.itemText(0),
              networks->AllNetworks()[0]->Name() + ": " + networks->AllNetworks()[0]->Address());
    EXPECT_EQ(combo.currentIndex(), 1);
    // Filled again: cleared first; an id no network has selects nothing.
    FillGSMNetworksComboBox(combo, networks, -1);
    EXPECT_EQ(combo.count(), static_cast<int>(networks->AllNetworks().size()));
    EXPECT_EQ(combo.currentIndex(), -1);
    // Without a network list the combo is left empty.
    FillGSMNetworksComboBox(combo, nullptr, 1);
    EXPECT_EQ(combo.count(), 0);

    // The settings are written before the page is built, and Init reads them into its controls.
    TSettings& settings = fSession->Settings();
    settings.SetGSMNetworkID(second.ID());
    settings.SetUseAlternativeGSMNetwork(false);
    settings.SetAlternativeGSMNetwork(QStringLiteral("sms.example.net"));
    TformNotificationSettings page(*fSession);
    page.Init();
    EXPECT_EQ(page.cboxGSMNetwork->currentIndex(), 1);
    EXPECT_EQ(page.edtOtherNetwork->text(), "sms.example.net");
    // The custom domain field is greyed while the custom service is unticked, but it still shows
    // the stored domain.
    EXPECT_FALSE(page.edtOtherNetwork->isEnabled());
    EXPECT_TRUE(page.btnSendTestSMS->isEnabled());
    // No manage-alerts hook is set yet; the page is never shown, so isVisible is false here in any
    // case.
    EXPECT_FALSE(page.btnManageAlerts->isVisible());

    // The custom service ticked with an empty domain: no test SMS.
    Click(page.cbOtherNetwork);
    page.edtOtherNetwork->setText(QStringLiteral("   "));
    page.UpdateStates();
    EXPECT_TRUE(page.edtOtherNetwork->isEnabled());
    EXPECT_FALSE(page.cboxGSMNetwork->isEnabled());
    EXPECT_FALSE(page.btnSendTestSMS->isEnabled());
    page.edtOtherNetwork->setText(QStringLiteral("  txt.example.org "));
    EXPECT_TRUE(page.btnSendTestSMS->isEnabled());
    // No carrier chosen, saved: -1, the domain trimmed.
    page.cboxGSMNetwork->setCurrentIndex(-1);
    // Toggles the new-results message box so its saved value can be checked.
    Click(page.cbMsgBoxNewResults);
    page.Save();
    EXPECT_EQ(settings.GSMNetworkID(), -1);
    EXPECT_TRUE(settings.UseAlternativeGSMNetwork());
    EXPECT_EQ(settings.AlternativeGSMNetwork(), "txt.example.org");
    EXPECT_TRUE(settings.MsgBoxNewResults());
    // Unticked and without a carrier: nothing to send an SMS to.
    Click(page.cbOtherNetwork);
    EXPECT_FALSE(page.btnSendTestSMS->isEnabled());

    // The button that opens the alerts window is there only while that window is not open.
    bool alertsOpen = false;
    int opened = 0;
    // The first function opens the alerts window; the second tells whether it is open already.
    page.SetManageAlerts([&] { ++opened; }, [&] { return alertsOpen; });
    // isHidden is used because the page is never shown: it reads the button's own hidden flag, not
    // whether it is on screen.
    EXPECT_FALSE(page.btnManageAlerts->isHidden());
    EXPECT_EQ(page.btnManageAlerts->text(), "Manage alerts && auto-reply");
    Click(page.btnManageAlerts);
    EXPECT_EQ(opened, 1);
    alertsOpen = true;
    // Init asks again whether the window is open, and hides the button if it is.
    page.Init();
    EXPECT_TRUE(page.btnManageAlerts->isHidden());
}

// The warnings of the test sends, in the order the page checks: the address, the phone, the carrier.
TEST_F(AlertsGui, TestSendsWarnAboutAMissingAddressPhoneOrCarrierInOrder) {
    TformNotificationSettings page(*fSession);
    page.Init();
    // No carrier and no custom service, so the SMS send finds no carrier.
    fSession->Settings().SetUseAlternativeGSMNetwork(false);
    page.cboxGSMNetwork->setCurrentIndex(-1);
    page.cbOtherNetwork->setChecked(false);
    TVSUser& user = *fSession->CurrentUser();
    user.SetEMail(QString());
    // "n/a" counts as no phone number.
    user.SetPhone(QStringLiteral("n/a"));

    // No answerer is installed for these sends, so each has to warn before it shows any prompt.
    page.btnSendTestEmailClick();
    page.btnSendTestSMSClick();
    // A valid phone moves the SMS check on to the carrier, which is still missing.
    user.SetPhone(QStringLiteral("(555) 123-4567"));
    page.btnSendTestSMSClick();
    // The custom service ticked but empty counts as no carrier too.
    page.cbOtherNetwork->setChecked(true);
    page.btnSendTestSMSClick();
    // An address typed away in the prompt is no address.
    user.SetEMail(QStringLiteral("me@example.com"));
    {
        // The prompt's preset is replaced with a single space, which counts as no address.
        TModalAnswerer answer(AnswerPrompt(QStringLiteral(" "), nullptr));
        page.btnSendTestEmailClick();
    }
    EXPECT_EQ(
        Shown(),
        (QStringList{"warning: Your email address is invalid!", "warning: Your phone number is invalid!",
                     "warning: Please select a netowk carrier!", "warning: Please select a netowk carrier!",
                     "warning: Your email address is invalid!"}));
    // None of the refused sends leaves a test send running.
    EXPECT_FALSE(page.TestRunning());
}

// Tests against a local relay stub: the session's relay host and sender account point at it for
// every test.
class AlertsPeer : public AlertsTestBase {
protected:
    void SetUp() override {
        AlertsTestBase::SetUp();
        fRelayServer.Start();
        fSession->Settings().SetRelayHost(fRelayServer.HostAndPort());
        fSession->Settings().SetRelaySenderAccount(QStringLiteral("alerts@maker.example"));
    }

    // Ends this session and starts another on the same data folder.
    void Restart() {
        fAlerts.reset();
        fSession->FinishSession(false, false);
        fSession = NewSession();
        StartAndWait(*fSession);
    }
    // The first search of the current session with that name, or null if there is none.
    TSearchPtr Named(const QString& aName) {
        for (const TSearchPtr& search : fSession->MySearches().AllSearches()) {
            if (search->Name() == aName) {
                return search;
            }
        }
        return nullptr;
    }

    TLocalHttpServer fRelayServer;
    // Declared after the server, so the server exists when the stub is built with it, and the stub
    // is destroyed before the server.
    TRelayStub fRelay{fRelayServer};
};

TEST_F(AlertsPeer, AnHourlyAlertWithAnSmsNoticeAndItsAutoReplyIsStoredAndLoadedBack) {
    fSession->Settings().SetGSMNetworkID(1);
    // The SMS address is made from the digits of the phone: "+1 (555) 010-9999" becomes
    // 15550109999, and the sign, spaces and punctuation are dropped.
    fSession->CurrentUser()->SetPhone(QStringLiteral("+1 (555) 010-9999"));
    auto account = std::make_shared<TEmailAccount>(fSession->MessagingServices());
    account->SetSMTPHost(QStringLiteral("127.0.0.1"));
    account->SetFrom(QStringLiteral("anna@example.com"));
    account->SetUsername(QStringLiteral("anna"));
    fSession->EmailAccounts().Add(account);
    AddSearch(QStringLiteral("Road bikes"));
    const TSearchPtr kayaks = AddSearch(QStringLiteral("Kayaks"));

    TformAlerts& window = Alerts();
    window.Prepare(kayaks);
    // The SMS caption names the gateway address of the user's network (network 1 of the shipped list).
    EXPECT_EQ(window.cbSendToSMS->text(), "SMS (15550109999@txt.att.net)");
    // Auto-search first, so the controls after it are enabled and take the clicks.
    Click(window.cbEnabled);
    Click(window.rbCheckInterval);
    window.seInterval->setValue(60);
    Click(window.cbSendToSMS);
    Click(window.cbIncludeResults);
    Click(window.rbWhenSearchCompletes);
    Click(window.rbUpTo20);
    Click(window.cbEnableAutoReply);

    // The auto-reply message through the composer.
    QString composerCaption;
    {
        // Fills and confirms only the composer; any other modal is closed.
        TModalAnswerer answer([&](QWidget& aDialog) {
            auto* composer = qobject_cast<TformSendMail*>(&aDialog);
            if (composer == nullptr) {
                aDialog.close();
                return;
            }
            composerCaption = composer->windowTitle();
            composer->edtSubject->setText(QStringLiteral("Is the kayak still there?"));
            composer->memoBody->setPlainText(QStringLiteral("Hello, I would like to see it."));
            SaveScreenshot(*composer, QStringLiteral("alerts-composer-auto-reply"));
            Click(composer->btnOK);
        });
        // The button is enabled because auto-reply was just ticked.
        Click(window.btnSetAutoReply);
    }
    EXPECT_EQ(composerCaption, "Prepare e-mail message to send");
    EXPECT_EQ(window.lblCurrentAutoReplyMessage->text(), "Is the kayak still there?");
    window.UpdateTimerStates();
    // Once a message is set, the label loses its warning style.
    EXPECT_TRUE(window.lblCurrentAutoReplyMessage->styleSheet().isEmpty());

    // The digest's own account through the account editor.
    {
        TModalAnswerer answer([&](QWidget& aDialog) {
            auto* editor = qobject_cast<TformEmailAccount*>(&aDialog);
            if (editor == nullptr) {
                aDialog.close();
                return;
            }
            editor->edtSMTPHost->setText(QStringLiteral("smtp.example.net"));
            editor->edtSMTPPort->setText(QStringLiteral("2525"));
            editor->edtUsername->setText(QStringLiteral("alerts-user"));
            editor->edtEmailAddress->setText(QStringLiteral("alerts@example.net"));
            SaveScreenshot(*editor, QStringLiteral("alerts-own-account"));
            Click(editor->btnOk);
        });
        // Choosing the own account opens the account editor that the answerer fills in.
        window.actUseOwnEmailExecute();
    }
    EXPECT_TRUE(window.actUseOwnEmail->isChecked());
    EXPECT_FALSE(window.actUseMakerEmail->isChecked());
    // Shown only for the screenshot, then hidden again.
    window.show();
    QApplication::processEvents();
    SaveScreenshot(window, QStringLiteral("alerts-window"));
    window.hide();

    // The searches are stored explicitly before the restart, and their alerts are stored with
    // them; the new session then loads them from the same data folder.
    fSession->MySearches().SaveMySearches();
    Restart();
    const TSearchPtr loaded = Named(QStringLiteral("Kayaks"));
    ASSERT_NE(loaded, nullptr);
    const TAlert& alert = AlertOf(*loaded);
    EXPECT_TRUE(alert.Enabled());
    EXPECT_TRUE(alert.IsCheckIntervalMinutes());
    EXPECT_EQ(alert.IntervalMinutes(), 60);
    EXPECT_TRUE(alert.SendToSMS());
    EXPECT_TRUE(alert.IncludeResults());
    EXPECT_FALSE(alert.SendToEmail());
    EXPECT_EQ(alert.HowOften(), hoWhenSearchCompletes);
    EXPECT_EQ(alert.MessageLength(), 20);
    EXPECT_TRUE(alert.AutoReply());
    ASSERT_NE(alert.AutoReplyMessage(), nullptr);
    EXPECT_EQ(alert.AutoReplyMessage()->GetSubject(), "Is the kayak still there?");
    ASSERT_NE(alert.SmtpEmailAccount(), nullptr);
    EXPECT_EQ(alert.SmtpEmailAccount()->GetSMTPHost(), "smtp.example.net");
    EXPECT_EQ(alert.SmtpEmailAccount()->GetSMTPPort(), 2525);
    // The search that was never edited loads with its alert still off.
    EXPECT_FALSE(AlertOf(*Named(QStringLiteral("Road bikes"))).Enabled());

    // The window over the new session shows what was stored.
    TformAlerts& again = Alerts();
    again.Prepare(loaded);
    EXPECT_TRUE(again.cbEnabled->isChecked());
    EXPECT_TRUE(again.rbCheckInterval->isChecked());
    EXPECT_EQ(again.seInterval->value(), 60);
    EXPECT_TRUE(again.cbSendToSMS->isChecked());
    EXPECT_TRUE(again.rbWhenSearchCompletes->isChecked());
    EXPECT_TRUE(again.rbUpTo20->isChecked());
    EXPECT_EQ(again.lblCurrentAutoReplyMessage->text(), "Is the kayak still there?");
    EXPECT_TRUE(again.actUseOwnEmail->isChecked());
    // Switching the alert off forgets its message; "use TOLVEX email account" drops its account.
    Click(again.cbEnabled);
    EXPECT_EQ(alert.AutoReplyMessage(), nullptr);
    EXPECT_EQ(again.lblCurrentAutoReplyMessage->text(), "no message set");
    // Choosing the maker's account drops the alert's own account.
    again.actUseMakerEmailExecute();
    EXPECT_EQ(alert.SmtpEmailAccount(), nullptr);
    EXPECT_TRUE(again.actUseMakerEmail->isChecked());
}

TEST_F(AlertsPeer, TestSendsReachTheRelayAndTheirEndIsToldOnce) {
    TVSUser& user = *fSession->CurrentUser();
    user.SetEMail(QStringLiteral("me@example.com"));
    user.SetPhone(QStringLiteral("(555) 123-4567"));
    TformNotificationSettings page(*fSession);
    page.resize(520, 300);
    page.Init();
    page.cbOtherNetwork->setChecked(true);
    page.edtOtherNetwork->setText(QStringLiteral(" sms.example.net "));
    page.show();
    QApplication::processEvents();
    SaveScreenshot(page, QStringLiteral("notification-settings"));

    QStringList prompts;
    {
        // Replaces the preset own address with another inbox.
        TModalAnswerer answer(AnswerPrompt(QStringLiteral("inbox@example.com"), &prompts));
        Click(page.btnSendTestEmail);
    }
    // The send runs on in the background; the test waits on the UI thread until the page reports
    // that it has ended.
    ASSERT_TRUE(WaitOnUiThread([&] { return !page.TestRunning(); }, 30s));
    user.SetPhone(QStringLiteral("(555) 123-4567"));
    {
        // The preset address is taken as it stands.
        TModalAnswerer answer([&](QWidget& aDialog) {
            auto* input = qobject_cast<QInputDialog*>(&aDialog);
            ASSERT_NE(input, nullptr);
            prompts << input->windowTitle() + ": " + input->labelText() + " [" + input->textValue() + "]";
            input->accept();
        });
        Click(page.btnSendTestSMS);
    }
    ASSERT_TRUE(WaitOnUiThread([&] { return !page.TestRunning(); }, 30s));

    EXPECT_EQ(prompts, (QStringList{"Send test Email: Email address [me@example.com]",
                                    "Send test SMS: Email-to-SMS address [5551234567@sms.example.net]"}));
    // Posts are recorded in the order the relay received them: the email first, then the SMS.
    const std::vector<TRelayPost> posts = fRelay.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(FieldText(posts[0], "to"), "inbox@example.com");
    EXPECT_EQ(FieldText(posts[0], "subject"), "Notifications Test Email");
    EXPECT_EQ(FieldText(posts[0], "content"), "Content-type: text/html; charset=utf-8");
    // The sender is the relay account set in SetUp, under the program's display name.
    EXPECT_EQ(FieldText(posts[0], "from"), "Quorvane <alerts@maker.example>");
    EXPECT_EQ(FieldText(posts[0], "account"), "alerts@maker.example");
    EXPECT_TRUE(Base64Field(posts[0], "message").contains("do not reply"))
        << Base64Field(posts[0], "message").toStdString();
    EXPECT_EQ(FieldText(posts[1], "to"), "5551234567@sms.example.net");
    EXPECT_EQ(FieldText(posts[1], "subject"), "Test message");
    // The SMS goes as plain text only, with an empty content header; its body is sent
    // Base64-encoded.
    EXPECT_EQ(FieldText(posts[1], "isPlainTextOnly"), "yes");
    EXPECT_EQ(FieldText(posts[1], "content"), "");
    EXPECT_EQ(Base64Field(posts[1], "message"), "This is a test SMS message you requested.");

    // A relay that answers anything but "ok": the failure goes to the log only.
    fRelay.Answer(200, R"(<?xml version="1.0"?><response status="error" msg="quota exceeded"/>)");
    // Collects the log messages from here on.
    const TLogWatch log;
    {
        TModalAnswerer answer(AnswerPrompt(QStringLiteral("5551234567@sms.example.net"), nullptr));
        Click(page.btnSendTestSMS);
    }
    ASSERT_TRUE(WaitOnUiThread([&] { return !page.TestRunning(); }, 30s));
    const QStringList errors = log.Messages(llError);
    // The failed send logs exactly one error, which holds the relay's message.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(
        "The SMS message was NOT sent successfully. \r\nThe following error occured: \r\nSend email failed."))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("quota exceeded"));

    const QStringList shown = Shown();
    // Two information boxes, one for each successful send; the failed send shows none, only the
    // log error.
    EXPECT_EQ(shown.filter("information: ").size(), 2) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("information: The test message was sent to: inbox@example.com\r\n"
                               "It should arrive in your mailbox in a few minutes.\r\nThanks!"));
    EXPECT_TRUE(shown.contains("information: The test SMS message was sent to: 5551234567@sms.example.net\r\n"
                               "You should receive it in a few minutes.\r\nThanks!"));
    // The busy indicator is hidden again once the sends have ended.
    EXPECT_FALSE(fHooks->fBusyVisible.load());
}

// Where no settings window is bound, "Global alert settings" closes the window and shows the
// notification page in a dialog of its own, whose OK stores it.
TEST_F(AlertsPeer, GlobalAlertSettingsOpensTheNotificationPageAfterTheWindowCloses) {
    AddSearch(QStringLiteral("Road bikes"));
    // No carrier is stored, so choosing the first network in the dialog shows up as a changed
    // setting.
    fSession->Settings().SetGSMNetworkID(-1);
    fSession->Settings().SetUseAlternativeGSMNetwork(false);
    QStringList seen;
    // One answerer serves both modals in turn: first the alerts window, then the dialog holding
    // the notification page.
    TModalAnswerer answer([&](QWidget& aDialog) {
        seen << aDialog.objectName();
        if (auto* alerts = qobject_cast<TformAlerts*>(&aDialog)) {
            // Triggering closes the alerts window; it is not closed here, because the trigger does
            // that.
            alerts->actGlobalSettings->trigger();
            return;
        }
        auto* page = aDialog.findChild<TformNotificationSettings*>();
        ASSERT_NE(page, nullptr);
        page->resize(520, 300);
        page->cboxGSMNetwork->setCurrentIndex(0);
        SaveScreenshot(aDialog, QStringLiteral("notification-settings-dialog"));
        // OK stores the page's settings.
        aDialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // Runs the alerts window modally with no search given.
    Alerts().Execute(nullptr);
    // The alerts window came first, and the page's dialog opened only after it.
    EXPECT_EQ(seen, (QStringList{"formAlerts", "formNotificationSettingsDialog"}));
    EXPECT_EQ(fSession->Settings().GSMNetworkID(), fSession->GSMNetworks()->AllNetworks()[0]->ID());
}

} // namespace
