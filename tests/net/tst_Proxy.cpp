/*
 * Tests the proxy object: its defaults and id, which settings Equals compares, the route
 * SetupProxy gives to an HTTP client, an SMTP client or a callback, the error text for each
 * refused setup, the encoded URL parameters for mail, and the list of consumers. Most tests build
 * proxies through MakeProxy from a TProxyValues set, so each case states only the fields it
 * changes. Each setup returns the proxy it was called on, and the tests compare that against the
 * shared pointer they hold.
 */
#include "ProxyTestHelpers.h"
#include "uExceptions.h"
#include "uProxy.h"

#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the action and returns the Exception's message, or a fixed marker when nothing is thrown,
// so a missing error shows up as a text mismatch; other exception types pass through.
QString ErrorOf(const std::function<void()>& aAction) {
    try {
        aAction();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Consumer with a fixed type and a given name, used to check the numbered consumer list.
class TConsumer : public IConsumer {
public:
    explicit TConsumer(QString aName)
        : fName(std::move(aName)) {}
    QString GetConsumerType() const override { return QStringLiteral("Email account"); }
    QString GetConsumerName() const override { return fName; }

private:
    QString fName;
};

} // namespace

// A new proxy is enabled, of HTTP type, with HTTP use on, SMTP and auth off, status unknown and
// port 0; its id parses as a UUID, is written without braces and differs between two new proxies.
TEST(Proxy, StartsAsAnEnabledHttpProxyWithANewId) {
    const TProxy a;
    const TProxy b;
    EXPECT_TRUE(a.IsEnabled());
    EXPECT_EQ(a.ProxyType(), ptHttp);
    EXPECT_TRUE(a.IsHttpEnabled());
    EXPECT_FALSE(a.IsSmtpEnabled());
    EXPECT_FALSE(a.IsAuthEnabled());
    EXPECT_EQ(a.Status(), psUnknown);
    EXPECT_EQ(a.Port(), 0);
    EXPECT_FALSE(QUuid::fromString(a.Id()).isNull());
    EXPECT_FALSE(a.Id().startsWith(QLatin1Char('{')));
    EXPECT_NE(a.Id(), b.Id());
}

TEST(Proxy, ToStringIsHostColonPort) {
    EXPECT_EQ(MakeProxy({.Host = QStringLiteral("10.0.0.1"), .Port = 8080})->ToString(),
              QStringLiteral("10.0.0.1:8080"));
}

// b differs from a only in id, status and the two test texts, yet Equals holds; each lambda then
// changes one setting on a new copy, and each of the nine must make Equals false.
TEST(Proxy, EqualsComparesSettingsButNotIdStatusOrTestTexts) {
    const TProxyValues values{.Type = ptSocks5,
                              .Auth = true,
                              .User = QStringLiteral("u"),
                              .Password = QStringLiteral("p"),
                              .Smtp = true};
    const auto a = MakeProxy(values);
    const auto b = MakeProxy(values);
    b->SetStatus(psWarning);
    b->SetHttpException(QStringLiteral("timed out"));
    b->SetSmtpException(QStringLiteral("refused"));
    EXPECT_NE(a->Id(), b->Id());
    EXPECT_TRUE(a->Equals(b.get()));
    EXPECT_FALSE(a->Equals(nullptr));

    const std::vector<std::function<void(TProxy&)>> changes = {
        [](TProxy& p) { p.SetIsEnabled(false); },
        [](TProxy& p) { p.SetProxyType(ptSocks4); },
        [](TProxy& p) { p.SetHost(QStringLiteral("x")); },
        [](TProxy& p) { p.SetPort(1); },
        [](TProxy& p) { p.SetIsAuthEnabled(false); },
        [](TProxy& p) { p.SetAuthUsername(QStringLiteral("v")); },
        [](TProxy& p) { p.SetAuthPassword(QStringLiteral("q")); },
        [](TProxy& p) { p.SetIsHttpEnabled(false); },
        [](TProxy& p) { p.SetIsSmtpEnabled(false); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto c = MakeProxy(values);
        changes[i](*c);
        EXPECT_FALSE(a->Equals(c.get())) << "change " << i;
    }
}

// Worked cases: SOCKS without auth passes empty credentials even when a user and password are set;
// HTTP passes credentials and turns authentication on whenever a user name is present, whatever
// the Auth flag; HTTP with Auth but no user name has authentication off.
TEST(Proxy, SetupOnHttpClientGivesTheRouteOfItsType) {
    struct Case {
        const char* name;
        TProxyValues values;
        TProxyRoute expected;
    };
    const Case cases[] = {
        {"socks5 with auth",
         {.Type = ptSocks5,
          .Host = QStringLiteral("s5"),
          .Port = 1080,
          .Auth = true,
          .User = QStringLiteral("u"),
          .Password = QStringLiteral("p")},
         {ptSocks5, QStringLiteral("s5"), 1080, true, QStringLiteral("u"), QStringLiteral("p")}},
        {"socks4 without auth keeps no credentials",
         {.Type = ptSocks4,
          .Host = QStringLiteral("s4"),
          .Port = 1081,
          .Auth = false,
          .User = QStringLiteral("u"),
          .Password = QStringLiteral("p")},
         {ptSocks4, QStringLiteral("s4"), 1081, false, QString(), QString()}},
        {"http sends its credentials whatever the flag",
         {.Type = ptHttp,
          .Host = QStringLiteral("h"),
          .Port = 3128,
          .Auth = false,
          .User = QStringLiteral("u"),
          .Password = QStringLiteral("p")},
         {ptHttp, QStringLiteral("h"), 3128, true, QStringLiteral("u"), QStringLiteral("p")}},
        {"http without a user name has no authentication",
         {.Type = ptHttp, .Host = QStringLiteral("h"), .Port = 3128, .Auth = true},
         {ptHttp, QStringLiteral("h"), 3128, false, QString(), QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto proxy = MakeProxy(c.values);
        TRecordingHttpTarget target;
        EXPECT_EQ(proxy->SetupProxy(target), proxy);
        ASSERT_TRUE(target.Route.has_value());
        EXPECT_EQ(target.Route->Type, c.expected.Type);
        EXPECT_EQ(target.Route->Host, c.expected.Host);
        EXPECT_EQ(target.Route->Port, c.expected.Port);
        EXPECT_EQ(target.Route->AuthEnabled, c.expected.AuthEnabled);
        EXPECT_EQ(target.Route->Username, c.expected.Username);
        EXPECT_EQ(target.Route->Password, c.expected.Password);
    }
}

// With HTTP use off and SMTP on, an SMTP client still gets the SOCKS4 route, with the user name.
TEST(Proxy, SetupOnSmtpClientGivesASocksRoute) {
    const auto proxy = MakeProxy({.Type = ptSocks4,
                                  .Port = 1080,
                                  .Auth = true,
                                  .User = QStringLiteral("u"),
                                  .Password = QStringLiteral("p"),
                                  .Http = false,
                                  .Smtp = true});
    TRecordingSmtpTarget target;
    EXPECT_EQ(proxy->SetupProxy(target), proxy);
    ASSERT_TRUE(target.Route.has_value());
    EXPECT_EQ(target.Route->Type, ptSocks4);
    EXPECT_EQ(target.Route->Username, QStringLiteral("u"));
}

TEST(Proxy, ProcedureReceivesHostPortAndCredentials) {
    const auto proxy = MakeProxy({.Type = ptHttp,
                                  .Host = QStringLiteral("h"),
                                  .Port = 8080,
                                  .User = QStringLiteral("u"),
                                  .Password = QStringLiteral("p")});
    QStringList got;
    // The callback gets the host, then the port as a number (here 8080), then the user name and
    // the password.
    EXPECT_EQ(proxy->SetupProxy(
                  [&](const QString& aHost, quint32 aPort, const QString& aUser, const QString& aPass) {
                      got << aHost << QString::number(aPort) << aUser << aPass;
                  }),
              proxy);
    EXPECT_EQ(got, (QStringList{"h", "8080", "u", "p"}));
    // For this proxy the count follows the HTTP-use flag: 1 while it is on, 0 once it is turned
    // off.
    EXPECT_EQ(proxy->GetEnabledProxiesCount(), 1);
    proxy->SetIsHttpEnabled(false);
    EXPECT_EQ(proxy->GetEnabledProxiesCount(), 0);
}

// Each case must throw before any target is touched, which the zero call counts at the end
// confirm. An unenabled proxy is refused for SMTP with the same text it gets for HTTP, an HTTP
// proxy is refused for SMTP, a type of 7 matches no known type, and port 70000 is above the TCP
// limit of 65535.
TEST(Proxy, EverySetupErrorHasItsText) {
    TRecordingHttpTarget http;
    TRecordingSmtpTarget smtp;
    const TProxySetupProc proc = [](const QString&, quint32, const QString&, const QString&) {};
    struct Case {
        TProxyValues values;
        std::function<void(TProxy&)> action;
        QString expected;
    };
    const QString disabled = QStringLiteral("The proxy is not enabled.");
    const QString notHttp = QStringLiteral("The proxy is not enabled for browsing (HTTP).");
    const Case cases[] = {
        {{.Enabled = false}, [&](TProxy& p) { p.SetupProxy(http); }, disabled},
        {{.Http = false}, [&](TProxy& p) { p.SetupProxy(http); }, notHttp},
        {{.Enabled = false}, [&](TProxy& p) { p.SetupProxy(proc); }, disabled},
        {{.Http = false}, [&](TProxy& p) { p.SetupProxy(proc); }, notHttp},
        {{.Type = ptSocks5, .Enabled = false, .Smtp = true},
         [&](TProxy& p) { p.SetupProxy(smtp); },
         disabled},
        {{.Type = ptHttp, .Smtp = true},
         [&](TProxy& p) { p.SetupProxy(smtp); },
         QStringLiteral(
             "Can not use HTTP proxies for sending emails with SMTP. The proxy should be SOCKS or you "
             "should use Quillpost instead of SMTP.")},
        {{.Type = ptSocks5, .Smtp = false},
         [&](TProxy& p) { p.SetupProxy(smtp); },
         QStringLiteral("The proxy is not enabled for sending emails (SMTP).")},
        {{.Type = static_cast<TProxyTypeEnum>(7)},
         [&](TProxy& p) { p.SetupProxy(http); },
         QStringLiteral("Unknown proxy type")},
        {{.Type = static_cast<TProxyTypeEnum>(7), .Smtp = true},
         [&](TProxy& p) { p.SetupProxy(smtp); },
         QStringLiteral("Unknown proxy type")},
        {{.Enabled = false, .Smtp = true}, [&](TProxy& p) { p.SetupUrlParams(); }, disabled},
        {{.Smtp = false},
         [&](TProxy& p) { p.SetupUrlParams(); },
         QStringLiteral("The proxy is not enabled for emailing.")},
        {{.Type = ptSocks5, .Port = 70000},
         [&](TProxy& p) { p.SetupProxy(http); },
         QStringLiteral("The proxy port 70000 is not a valid port number.")},
    };
    for (const Case& c : cases) {
        const auto proxy = MakeProxy(c.values);
        EXPECT_EQ(ErrorOf([&] { c.action(*proxy); }), c.expected);
    }
    EXPECT_EQ(http.Calls, 0);
    EXPECT_EQ(smtp.Calls, 0);
}

// Values are percent-encoded, with space as %20 and '&', '=', '+' and '#' escaped; the expected
// texts show é written as the single byte %E9 while € becomes three UTF-8 bytes, and the password
// field comes last.
TEST(Proxy, UrlParamsCarryEveryValueEncoded) {
    const auto proxy = MakeProxy({.Host = QStringLiteral("mail-proxy.example"),
                                  .Port = 1080,
                                  .User = QStringLiteral("user name"),
                                  .Password = QStringLiteral("a&b=c+d#é"),
                                  .Smtp = true});
    EXPECT_EQ(proxy->SetupUrlParams(),
              QStringLiteral("&proxyHost=mail-proxy.example&proxyPort=1080"
                             "&proxyUsername=user%20name&proxyPassword=a%26b%3Dc%2Bd%23%E9"));
    proxy->SetAuthPassword(QStringLiteral("€"));
    EXPECT_TRUE(proxy->SetupUrlParams().endsWith(QStringLiteral("&proxyPassword=%E2%82%AC")));
}

// Adding the same consumer twice keeps one entry; the list is numbered from 1 in adding order,
// with lines joined by CRLF and none at the end; RemoveConsumer takes a raw pointer, and once a
// consumer's last shared pointer is reset it no longer counts, so the proxy does not keep it
// alive.
TEST(Proxy, ConsumersAreListedNumberedAndDropOutWhenGone) {
    const auto proxy = MakeProxy({});
    EXPECT_FALSE(proxy->HasConsumers());
    EXPECT_EQ(proxy->GetConsumersString(), QStringLiteral("This proxy is not consumed by any entities."));

    auto first = std::make_shared<TConsumer>(QStringLiteral("alice@example.com"));
    auto second = std::make_shared<TConsumer>(QStringLiteral("bob@example.com"));
    proxy->AddConsumer(first);
    proxy->AddConsumer(second);
    proxy->AddConsumer(first);
    EXPECT_EQ(proxy->GetConsumersCount(), 2);
    EXPECT_EQ(proxy->GetConsumersString(),
              QStringLiteral("This proxy is consumed by the following entities: \r\n"
                             "  1. Email account \"alice@example.com\"\r\n"
                             "  2. Email account \"bob@example.com\""));
    {
        const auto all = proxy->GetAllConsumers();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0], first);
    }

    proxy->RemoveConsumer(first.get());
    EXPECT_EQ(proxy->GetConsumersCount(), 1);
    second.reset();
    EXPECT_FALSE(proxy->HasConsumers());
}
