// The proxy windows without outside peers: the editor's checks, enabling, cancel rules and problem
// display; the list's commands over a real container and store; the import of delimited files.
#include "ForwardProxyPeers.h"
#include "GuiTestSupport.h"
#include "MailTestSupport.h"
#include "ProxyTestHelpers.h"
#include "TestSupport.h"
#include "fImportProxies.h"
#include "fProxies.h"
#include "fProxySettings.h"
#include "uObjectsStorage.h"
#include "uProxiesImport.h"
#include "uProxyContainer.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using mailtest::TRecordingUiHooks;

// A consumer that only has a name, with the type always "Email account"; attaching one to a proxy
// makes it count as used, which shows in the consumers button's "(1)", the list's last column and
// the delete warning.
class TTestConsumer : public IConsumer {
public:
    explicit TTestConsumer(QString aName)
        : fName(std::move(aName)) {}
    QString GetConsumerType() const override { return QStringLiteral("Email account"); }
    QString GetConsumerName() const override { return fName; }

private:
    QString fName;
};

// Each test installs a recording set of UI hooks, so message boxes, questions and busy dialogs are
// recorded and answered instead of shown; TearDown takes them away again so nothing after the
// fixture records into them.
class ProxyWindowsGui : public ::testing::Test {
protected:
    void SetUp() override { SetUiHooks(fHooks); }
    void TearDown() override { SetUiHooks(nullptr); }

    // Endpoints nobody answers on: the tests here never reach anything.
    TProxyTestEndpoints DeadEndpoints() const {
        // All endpoints point at the one closed loopback port, so every HTTP or SMTP check made
        // here fails; each check is bounded at 3000 ms.
        TProxyTestEndpoints endpoints;
        const quint16 dead = fDeadPort.Port();
        endpoints.IpEchoUrl = QStringLiteral("http://127.0.0.1:%1/ipTest.php").arg(dead);
        endpoints.HomePageUrl = QStringLiteral("http://127.0.0.1:%1/").arg(dead);
        endpoints.SmtpHost = QStringLiteral("127.0.0.1");
        endpoints.SmtpPort = dead;
        endpoints.TimeoutMs = 3000;
        return endpoints;
    }
    // Each call makes a new numbered name in the temporary folder (proxies-1.csv, then
    // proxies-2.csv), so an earlier file is never overwritten; the QFile closes as it leaves
    // scope, so the text is on disk before the name is returned.
    QString WriteFile(const QByteArray& aText) {
        const QString name = fDir.filePath(QStringLiteral("proxies-%1.csv").arg(++fFiles));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aText);
        return name;
    }

    // Records each box as "kind: text" and each busy start, and takes the answers to questions
    // from the list given to SetAnswers, in order.
    std::shared_ptr<TRecordingUiHooks> fHooks = mailtest::MakeRecordingUiHooks();
    // Bound, never listened on: no other test can take it while these run.
    const TClosedLoopbackPort fDeadPort;
    // Holds the written CSV files and the store; it is removed together with the fixture.
    QTemporaryDir fDir;
    int fFiles = 0;
};

} // namespace

// Each case fails one check, and the checks run host, port, usage: "host-with-port" also has a bad
// port, yet the host warning is the one shown; a port of "0" counts as missing, so 1 is the
// smallest accepted.
TEST_F(ProxyWindowsGui, OkChecksHostPortAndUsageInOrder) {
    struct TCase {
        const char* Name;
        QString Host;
        QString Port;
        bool Http;
        bool Smtp;
        QString Warning; // empty: accepted
    };
    const TCase cases[] = {
        {"empty-host", QStringLiteral("  "), QStringLiteral("0"), false, false,
         TformProxySettings::kHostEmpty},
        {"host-with-port", QStringLiteral("10.0.0.1:8080"), QStringLiteral("x"), false, false,
         TformProxySettings::kHostInvalid},
        {"port-0", QStringLiteral("10.0.0.1"), QStringLiteral("0"), false, false,
         TformProxySettings::kPortMissing},
        {"port-text", QStringLiteral("10.0.0.1"), QStringLiteral("80a"), true, false,
         TformProxySettings::kPortMissing},
        {"port-empty", QStringLiteral("10.0.0.1"), QStringLiteral(" "), true, false,
         TformProxySettings::kPortMissing},
        {"no-usage", QStringLiteral("10.0.0.1"), QStringLiteral("3128"), false, false,
         TformProxySettings::kNoUsage},
        {"port-1-smtp-only", QStringLiteral(" 10.0.0.1 "), QStringLiteral(" 1 "), false, true, QString()},
        {"http", QStringLiteral("proxy.example"), QStringLiteral("3128"), true, false, QString()},
    };
    // A new window on each pass, opened on nullptr, so it works on a fresh proxy with the defaults
    // and no case sees another's values.
    for (const TCase& c : cases) {
        fHooks->ClearShown();
        TformProxySettings window(nullptr, DeadEndpoints());
        window.Open(nullptr);
        // Shown so that isVisible below tells whether Ok closed the window.
        window.show();
        window.edtHost->setText(c.Host);
        window.edtPort->setText(c.Port);
        window.cbUseForHttp->setChecked(c.Http);
        window.cbUseForEmailing->setChecked(c.Smtp);
        QTest::mouseClick(window.btnOk, Qt::LeftButton);
        if (!c.Warning.isEmpty()) {
            EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks),
                      QStringList{QStringLiteral("warning: ") + c.Warning})
                << c.Name;
            EXPECT_TRUE(window.isVisible()) << c.Name;
            // A refused Ok writes nothing: the proxy's host is still the empty default.
            EXPECT_TRUE(window.Proxy()->Host().isEmpty()) << c.Name;
            continue;
        }
        EXPECT_TRUE(mailtest::BoxesAndBusyStarts(*fHooks).isEmpty()) << c.Name;
        EXPECT_EQ(window.result(), QDialog::Accepted) << c.Name;
        EXPECT_EQ(window.Proxy()->Host(), c.Host.trimmed()) << c.Name;
        EXPECT_EQ(window.Proxy()->Port(), c.Port.trimmed().toInt()) << c.Name;
        EXPECT_EQ(window.Proxy()->IsHttpEnabled(), c.Http) << c.Name;
        EXPECT_EQ(window.Proxy()->IsSmtpEnabled(), c.Smtp) << c.Name;
    }
}

TEST_F(ProxyWindowsGui, OpensAProxyWithItsValuesAndANewOneWithTheDefaults) {
    const auto proxy = MakeProxy({.Type = ptSocks5,
                                  .Host = QStringLiteral("socks.example"),
                                  .Port = 1080,
                                  .Auth = true,
                                  .User = QStringLiteral("Ann"),
                                  .Password = QStringLiteral("Pw-77"),
                                  .Http = false,
                                  .Smtp = true});
    // One consumer, so the button reads "(1)" and its information box carries the proxy's own
    // consumer string.
    const auto consumer = std::make_shared<TTestConsumer>(QStringLiteral("ann@example.com"));
    proxy->AddConsumer(consumer);
    TformProxySettings window(nullptr, DeadEndpoints());
    window.Open(proxy);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Proxy settings"));
    EXPECT_TRUE(window.rbProxyTypeSocks5->isChecked());
    EXPECT_EQ(window.edtHost->text(), QStringLiteral("socks.example"));
    EXPECT_EQ(window.edtPort->text(), QStringLiteral("1080"));
    EXPECT_EQ(window.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window.edtPassword->text(), QStringLiteral("Pw-77"));
    // The test buttons follow the usage: HTTP is off, so its test is disabled; SMTP is on, so its
    // test is enabled.
    EXPECT_FALSE(window.btnTestHttp->isEnabled());
    EXPECT_TRUE(window.btnTestSmtp->isEnabled());
    EXPECT_TRUE(window.btnShowConsumers->isVisibleTo(&window));
    EXPECT_EQ(window.btnShowConsumers->text(), QStringLiteral("Entities that consume this proxy (1)"));
    window.show();
    QTest::mouseClick(window.btnShowConsumers, Qt::LeftButton);
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks),
              QStringList{QStringLiteral("information: ") + proxy->GetConsumersString()});
    SaveScreenshot(window, QStringLiteral("proxy-settings-socks5"));

    // Enabling: the type, address, authentication and usage follow "Enable proxy"; the credentials
    // also need "requires authentication"; each test its usage.
    window.cbEnableProxy->setChecked(false);
    // With "Enable proxy" off, every one of these is disabled, the credentials included.
    for (QWidget* control : std::initializer_list<QWidget*>{
             window.rbProxyTypeHttp, window.edtHost, window.edtPort, window.cbRequireAuthentication,
             window.cbUseForHttp, window.cbUseForEmailing, window.edtUsername, window.edtPassword}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    window.cbEnableProxy->setChecked(true);
    // Authentication off leaves the address editable but disables the user name.
    window.cbRequireAuthentication->setChecked(false);
    EXPECT_TRUE(window.edtHost->isEnabled());
    EXPECT_FALSE(window.edtUsername->isEnabled());
    window.cbUseForHttp->setChecked(true);
    EXPECT_TRUE(window.btnTestHttp->isEnabled());
    // The consumer is taken off again, leaving the proxy without one.
    proxy->RemoveConsumer(consumer.get());

    // A new proxy: enabled, HTTP type, HTTP usage only, no consumers button and no problem box.
    TformProxySettings fresh(nullptr, DeadEndpoints());
    fresh.Open(nullptr);
    EXPECT_TRUE(fresh.cbEnableProxy->isChecked());
    EXPECT_TRUE(fresh.rbProxyTypeHttp->isChecked());
    EXPECT_TRUE(fresh.cbUseForHttp->isChecked());
    EXPECT_FALSE(fresh.cbUseForEmailing->isChecked());
    EXPECT_FALSE(fresh.btnShowConsumers->isVisibleTo(&fresh));
    EXPECT_FALSE(fresh.gbExceptionText->isVisibleTo(&fresh));
    fresh.show();
    SaveScreenshot(fresh, QStringLiteral("proxy-settings-new"));
}

// A failed test and Cancel without other changes keeps the warning on the proxy; a changed port
// asks first, and Yes drops both the change and the test result.
TEST_F(ProxyWindowsGui, CancelKeepsTestResultsOnlyWhileTheValuesAreUnchanged) {
    // The proxy points at the closed port, so its HTTP test always ends in a warning.
    const quint16 dead = fDeadPort.Port();
    const auto proxy = MakeProxy({.Host = QStringLiteral("127.0.0.1"), .Port = dead});
    // Two passes on one proxy: Cancel with nothing changed, then Cancel after a port change.
    for (const bool changePort : {false, true}) {
        fHooks->ClearShown();
        // Answers are used in order: the first question gets No, the second Yes; the unchanged
        // pass asks nothing and leaves them unused.
        fHooks->SetAnswers({false, true});
        // The first pass leaves psWarning and an exception text on the proxy; both are cleared so
        // the second pass starts the same way.
        proxy->SetStatus(psUnknown);
        proxy->SetHttpException(QString());
        TformProxySettings window(nullptr, DeadEndpoints());
        window.Open(proxy);
        window.show();
        // The height is taken before the test, since showing the problem box makes the window
        // taller.
        const int heightBefore = window.height();
        QTest::mouseClick(window.btnTestHttp, Qt::LeftButton);
        // The test runs in the background; this waits up to 30 s for its end before any result is
        // read.
        ASSERT_TRUE(WaitFor([&] { return !window.TestRunning(); }, 30s));
        // The result is first held by the window (TmpStatus); whether it reaches the proxy depends
        // on how the window is closed.
        EXPECT_EQ(window.TmpStatus(), psWarning);
        EXPECT_TRUE(window.gbExceptionText->isVisible());
        EXPECT_GT(window.height(), heightBefore);
        // Only the start is compared: the numbered HTTP part with the host and port; the error
        // text after it is left out.
        EXPECT_TRUE(window.memoMessage->toPlainText().startsWith(
            QStringLiteral(
                "1. Problem with HTTP requests (browsing): \nThe 127.0.0.1:%1 proxy HTTP test was NOT "
                "successful. The following error was returned: \n\n")
                .arg(dead)))
            << window.memoMessage->toPlainText().toStdString();
        if (!changePort) {
            // Escape with unchanged values asks nothing, and the failed test's warning and
            // exception are written to the proxy although the dialog was rejected.
            QTest::keyClick(&window, Qt::Key_Escape);
            EXPECT_EQ(window.result(), QDialog::Rejected);
            EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks), QStringList{QStringLiteral("busy modal")});
            EXPECT_EQ(proxy->Status(), psWarning);
            EXPECT_FALSE(proxy->HttpException().isEmpty());
            SaveScreenshot(window, QStringLiteral("proxy-settings-problem"));
            continue;
        }
        window.edtPort->setText(QStringLiteral("3128"));
        // No keeps the window open; Yes closes it without writing anything.
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
        EXPECT_TRUE(window.isVisible());
        QTest::mouseClick(window.btnCancel, Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        // One "changes lost" question per Cancel click: No for the first, Yes for the second.
        EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks).count(QStringLiteral("confirm: ") +
                                                              TformProxySettings::kChangesLost),
                  2);
        // Yes dropped the port change and the test result alike: status, exception and port are as
        // they were before the window opened.
        EXPECT_EQ(proxy->Status(), psUnknown);
        EXPECT_TRUE(proxy->HttpException().isEmpty());
        EXPECT_EQ(proxy->Port(), dead);
    }
}

// The HTTP part is numbered "1." and the SMTP part "2." only when both are present, separated by a
// ruler; SMTP alone carries no number, and an empty text hides the problem box.
TEST_F(ProxyWindowsGui, ProblemTextJoinsTheHttpAndSmtpParts) {
    const auto proxy = MakeProxy({.Type = ptSocks5, .Host = QStringLiteral("h"), .Port = 1, .Smtp = true});
    struct TCase {
        QString Http;
        QString Smtp;
        QString Memo;
    };
    const TCase cases[] = {
        {QString(), QString(), QString()},
        {QStringLiteral("H"), QString(), QStringLiteral("1. Problem with HTTP requests (browsing): \nH")},
        {QString(), QStringLiteral("S"), QStringLiteral("Problem with SMTP requests (sending emails): \nS")},
        {QStringLiteral("H"), QStringLiteral("S"),
         QStringLiteral(
             "1. Problem with HTTP requests (browsing): \nH\n\n=============\n\n2. Problem with SMTP "
             "requests (sending emails): \nS")},
    };
    for (const TCase& c : cases) {
        proxy->SetHttpException(c.Http);
        proxy->SetSmtpException(c.Smtp);
        TformProxySettings window(nullptr, DeadEndpoints());
        window.Open(proxy);
        EXPECT_EQ(window.memoMessage->toPlainText(), c.Memo);
        // isVisibleTo, since these windows are never shown.
        EXPECT_EQ(window.gbExceptionText->isVisibleTo(&window), !c.Memo.isEmpty());
    }
}

// Three selected proxies of which one is used by an account: one warning naming it, then the
// question for the other two; the list, enabling and closing over a real store.
TEST_F(ProxyWindowsGui, ListDeletesOnlyUnusedProxiesAndSavesOnClose) {
    // A real store file; an empty proxy list is written first so the storage opens an existing
    // store.
    const QString store = fDir.filePath(QStringLiteral("object_storage.cur"));
    QString error;
    ASSERT_TRUE(WriteProxiesStore(store, {}, error)) << error.toStdString();
    TObjectsStorage storage(store);
    TProxyContainer container;
    const auto used = MakeProxy({.Host = QStringLiteral("used.example"), .Port = 1});
    const auto consumer = std::make_shared<TTestConsumer>(QStringLiteral("me@example.com"));
    used->AddConsumer(consumer);
    const auto a = MakeProxy({.Host = QStringLiteral("a.example"), .Port = 2, .Http = true, .Smtp = true});
    const auto b = MakeProxy(
        {.Type = ptSocks4, .Host = QStringLiteral("b.example"), .Port = 3, .Http = false, .Smtp = true});
    const auto keep = MakeProxy({.Host = QStringLiteral("keep.example"), .Port = 4, .Enabled = false});
    keep->SetStatus(psWarning);
    // The order added is the order of the list's rows, as checked below.
    for (const auto& proxy : {used, a, b, keep}) {
        container.Add(proxy);
    }
    TProxiesWindowEnv env;
    env.Proxies = &container;
    env.Store = &storage;
    // The forward proxy's port is free and nobody listens on it, so the refresh when the window
    // closes fails.
    env.ForwardProxy = {FreeLoopbackPort(), QStringLiteral("token")};
    env.TestEndpoints = DeadEndpoints();
    TformProxies window(nullptr, env);
    window.FillList();
    window.show();
    ASSERT_EQ(window.lvProxies->topLevelItemCount(), 4);
    // Joins a row's five columns; the last is 1 only for the proxy that has a consumer.
    const auto rowText = [&](int aRow) {
        QStringList texts;
        for (int column = 0; column < 5; ++column) {
            texts << window.lvProxies->topLevelItem(aRow)->text(column);
        }
        return texts.join(QLatin1Char('|'));
    };
    // Proxies made without usage flags show as HTTP; the disabled "keep" shows "no".
    EXPECT_EQ(rowText(0), QStringLiteral("used.example|1|yes|HTTP|1"));
    EXPECT_EQ(rowText(1), QStringLiteral("a.example|2|yes|HTTP & SMTP|0"));
    EXPECT_EQ(rowText(2), QStringLiteral("b.example|3|yes|SMTP|0"));
    EXPECT_EQ(rowText(3), QStringLiteral("keep.example|4|no|HTTP|0"));
    // With nothing selected, edit and delete are off, while "Disable all problematic" is on.
    EXPECT_FALSE(window.actEditProxy->isEnabled());
    EXPECT_FALSE(window.actDeleteProxy->isEnabled());
    EXPECT_TRUE(window.actDisableAllProblematic->isEnabled());
    SaveScreenshot(window, QStringLiteral("proxies-list"));

    // Selects "used", "a" and "b".
    for (int row = 0; row < 3; ++row) {
        window.lvProxies->topLevelItem(row)->setSelected(true);
    }
    EXPECT_TRUE(window.actDeleteProxy->isEnabled());
    // One Yes, for the one question.
    fHooks->SetAnswers({true});
    window.actDeleteProxy->trigger();
    // The used proxy gets a warning naming it first, and only then comes the question, counting
    // just the two proxies that can go.
    ASSERT_EQ(mailtest::BoxesAndBusyStarts(*fHooks).size(), 2);
    EXPECT_EQ(
        mailtest::BoxesAndBusyStarts(*fHooks)[0],
        QStringLiteral("warning: The following proxy: used.example:1 is consumed by these entities: \r\n") +
            used->GetConsumersString() +
            QStringLiteral("\r\n\r\nYou must edit or delete those entities before deleting this proxy."));
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks)[1],
              QStringLiteral("confirm: Are you sure you want to delete 2 proxies?"));
    // "a" and "b" are gone; "used" and "keep" stay, in their order.
    EXPECT_EQ(container.GetAllProxies(), (TProxyList{used, keep}));
    ASSERT_EQ(window.lvProxies->topLevelItemCount(), 2);

    // Enable the selection; "Disable all problematic" switches off every proxy with a warning.
    window.lvProxies->topLevelItem(1)->setSelected(true);
    window.actEnable->trigger();
    EXPECT_TRUE(keep->IsEnabled());
    // Only "keep" carries a warning, so only it is switched off; "used" stays enabled.
    window.actDisableAllProblematic->trigger();
    EXPECT_FALSE(keep->IsEnabled());
    EXPECT_TRUE(used->IsEnabled());

    // Escape closes; the list is saved although the forward proxy does not answer.
    fHooks->ClearShown();
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(mailtest::BoxesAndBusyStarts(*fHooks).size(), 1);
    // Only the start of the error is compared; what follows kRefreshFailed is not fixed here.
    EXPECT_TRUE(mailtest::BoxesAndBusyStarts(*fHooks)[0].startsWith(QStringLiteral("error: ") +
                                                                    TformProxies::kRefreshFailed))
        << mailtest::BoxesAndBusyStarts(*fHooks)[0].toStdString();
    // A new container loaded from the storage proves the close saved; the hosts are sorted because
    // the loaded order is not checked.
    TProxyContainer reloaded;
    reloaded.Load(storage);
    const TProxyList stored = reloaded.GetAllProxies();
    ASSERT_EQ(stored.size(), 2u);
    QStringList hosts;
    for (const auto& proxy : stored) {
        hosts << proxy->ToString() + (proxy->IsEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
    }
    hosts.sort();
    EXPECT_EQ(hosts,
              (QStringList{QStringLiteral("keep.example:4 off"), QStringLiteral("used.example:1 on")}));
    used->RemoveConsumer(consumer.get());
}

// ---- Import

TEST(ProxiesImport, ReadsEightFieldsPerLineAndNamesTheBadLine) {
    // Each case either reads to the listed proxies or throws the given message.
    struct TCase {
        const char* Name;
        QByteArray Text;
        QString Separator;
        QString Error;         // empty: read
        QStringList Proxies{}; // "enabled type host:port auth user/password http smtp"
    };
    // Describes a proxy in one fixed order; the type is its number, which the cases show as 0 for
    // http, 1 for socks4 and 2 for socks5.
    const auto described = [](const TProxy& aProxy) {
        const auto flag = [](bool aOn, const char* aYes, const char* aNo) {
            return QString::fromLatin1(aOn ? aYes : aNo);
        };
        return QStringList{flag(aProxy.IsEnabled(), "on", "off"),
                           QString::number(int(aProxy.ProxyType())),
                           aProxy.ToString(),
                           flag(aProxy.IsAuthEnabled(), "auth", "noauth"),
                           aProxy.AuthUsername() + QLatin1Char('/') + aProxy.AuthPassword(),
                           flag(aProxy.IsHttpEnabled(), "http", "-"),
                           flag(aProxy.IsSmtpEnabled(), "smtp", "-")}
            .join(QLatin1Char(' '));
    };
    // %1 takes the line as it was read, without its line end.
    const QString parseError = QStringLiteral(
        "Could not parse line: \r\n%1\r\n\r\nAre you sure you are using the correct CSV format for "
        "importing proxies??");
    // Capitals, quotes and blanks are accepted and the host is lower-cased; authentication follows
    // a given user name; fields after the eighth are ignored; an HTTP-type row with smtp "yes"
    // still comes out without SMTP; lines are numbered from 1.
    const TCase cases[] = {
        {"socks5-capitals",
         "yes;SOCKS5;10.0.0.9;1080;UserX;PassY;no;yes\n",
         QStringLiteral(";"),
         QString(),
         {QStringLiteral("on 2 10.0.0.9:1080 auth UserX/PassY - smtp")}},
        {"quotes-and-blanks",
         "' no ' ; \"http\" ; Proxy.Example ; 3128 ;  ;  ; YES ; no\r\nyes;socks4;h;1;;;no;no",
         QStringLiteral(";"),
         QString(),
         {QStringLiteral("off 0 proxy.example:3128 noauth / http -"),
          QStringLiteral("on 1 h:1 noauth / - -")}},
        {"separator-literal-and-rest",
         "yes|http|h|80|u|p.w|yes|yes|extra",
         QStringLiteral("|"),
         QString(),
         {QStringLiteral("on 0 h:80 auth u/p.w http -")}},
        {"seven-fields", "yes;http;h;80;u;p;yes\n", QStringLiteral(";"),
         QStringLiteral("Line 1: ") + parseError.arg(QStringLiteral("yes;http;h;80;u;p;yes"))},
        {"bad-type-line-2", "yes;http;h;80;;;yes;no\nyes;sock4;h;81;;;yes;no\n", QStringLiteral(";"),
         QStringLiteral("Line 2: Proxy type not recognized: sock4")},
        {"port-text", "yes;http;h;8o;;;yes;no", QStringLiteral(";"),
         QStringLiteral("Line 1: '8o' is not a valid integer value")},
        {"empty-file", "", QStringLiteral(";"), QString(), {}},
    };
    // A returned list means the case must expect no error; a thrown Exception must carry exactly
    // the expected message, and an empty file reads to an empty list.
    for (const TCase& c : cases) {
        try {
            const TProxyList proxies = ParseProxiesText(QString::fromUtf8(c.Text), c.Separator);
            EXPECT_TRUE(c.Error.isEmpty()) << c.Name;
            QStringList texts;
            for (const auto& proxy : proxies) {
                texts << described(*proxy);
            }
            EXPECT_EQ(texts, c.Proxies) << c.Name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Error) << c.Name;
        }
    }
}

// The sample grid has eight columns, one per field, and five rows; the separator starts as the
// system's list separator and the file name as empty.
TEST_F(ProxyWindowsGui, ImportWindowShowsTheSampleAndReadsTheChosenFile) {
    TformImportProxies window(nullptr);
    window.Open();
    window.show();
    EXPECT_EQ(window.sgCSV->columnCount(), 8);
    EXPECT_EQ(window.sgCSV->rowCount(), 5);
    EXPECT_EQ(window.sgCSV->item(3, 1)->text(), QStringLiteral("socks4"));
    EXPECT_EQ(window.sgCSV->item(1, 7)->text(), QStringLiteral("no"));
    EXPECT_EQ(window.sgCSV->item(4, 5)->text(), QStringLiteral("proxy-password-4"));
    EXPECT_EQ(window.sgCSV->columnWidth(4), 135);
    EXPECT_EQ(window.edtSeparatorSymbol->text(), SystemListSeparator());
    EXPECT_TRUE(window.edtFileName->text().isEmpty());
    SaveScreenshot(window, QStringLiteral("import-proxies"));

    // No file: the warning, the window stays.
    window.edtFileName->setText(fDir.filePath(QStringLiteral("missing.csv")));
    QTest::mouseClick(window.btnOk, Qt::LeftButton);
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks),
              QStringList{QStringLiteral("warning: ") + TformImportProxies::kNoFile});
    EXPECT_TRUE(window.isVisible());

    // A bad second line: its message, nothing kept, the window stays.
    fHooks->ClearShown();
    // The spaces around ";" do not stop the lines from reading, as the successful third pass shows
    // with the same separator.
    window.edtSeparatorSymbol->setText(QStringLiteral(" ; "));
    window.edtFileName->setText(WriteFile("yes;http;h;80;;;yes;no\nno;ftp;h;81;;;yes;no\n"));
    QTest::mouseClick(window.btnOk, Qt::LeftButton);
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks),
              (QStringList{QStringLiteral("busy"),
                           QStringLiteral("warning: Line 2: Proxy type not recognized: ftp")}));
    EXPECT_FALSE(fHooks->BusyVisible());
    EXPECT_TRUE(window.Proxies().empty());
    EXPECT_TRUE(window.isVisible());

    fHooks->ClearShown();
    // Progress is reset; two lines give one step each, 0.5 and then 1.0.
    fHooks->ClearProgress();
    window.edtFileName->setText(WriteFile("yes;http;h;80;;;yes;no\nno;socks5;h;81;u;p;no;yes\n"));
    QTest::mouseClick(window.btnOk, Qt::LeftButton);
    EXPECT_EQ(mailtest::BoxesAndBusyStarts(*fHooks), QStringList{QStringLiteral("busy")});
    EXPECT_EQ(fHooks->Progress(), (QList<double>{0.5, 1.0}));
    // A file that reads in full closes the window as accepted, keeping both proxies in file order.
    EXPECT_EQ(window.result(), QDialog::Accepted);
    ASSERT_EQ(window.Proxies().size(), 2u);
    EXPECT_EQ(window.Proxies()[1]->ProxyType(), ptSocks5);
}
