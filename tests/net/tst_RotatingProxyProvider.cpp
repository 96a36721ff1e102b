/*
 * Tests the HTTP proxy provider that a TProxyContainer hands out, together with the container's
 * own selection and look-ups. The provider draws from enabled proxies with HTTP use, SOCKS
 * included, and applies the pick either to a recording client target or to a set-up procedure,
 * which takes only ptHttp proxies. Each GetProxyProviderHttp call returns a new provider that
 * still follows later adds, removes and switches of its container. SMTP targets are refused with
 * an Exception, and the last test runs providers on four threads while the list changes.
 */
#include "ProxyTestHelpers.h"
#include "uExceptions.h"
#include "uProxyContainer.h"

#include "TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

// Set-up procedure that ignores its arguments, for calls where only the returned proxy matters.
const TProxySetupProc kIgnore = [](const QString&, quint32, const QString&, const QString&) {};

// Host of each proxy in container order.
QStringList Hosts(const TProxyContainer& aContainer) {
    QStringList hosts;
    for (const auto& proxy : aContainer.GetAllProxies()) {
        hosts << proxy->Host();
    }
    return hosts;
}

} // namespace

TEST(RotatingProxyProvider, WithoutAnEnabledHttpProxyReturnsNothingAndLeavesTheClientAlone) {
    TProxyContainer container;
    container.Add(MakeProxy({.Host = QStringLiteral("off"), .Enabled = false}));
    container.Add(
        MakeProxy({.Type = ptSocks5, .Host = QStringLiteral("mail-only"), .Http = false, .Smtp = true}));
    const auto provider = container.GetProxyProviderHttp();
    EXPECT_EQ(provider->GetEnabledProxiesCount(), 0);

    TRecordingHttpTarget target;
    // nullptr means no proxy was applied, and Calls of 0 shows the target was never touched.
    EXPECT_EQ(provider->SetupProxy(target), nullptr);
    EXPECT_EQ(target.Calls, 0);
    bool called = false;
    EXPECT_EQ(
        provider->SetupProxy([&](const QString&, quint32, const QString&, const QString&) { called = true; }),
        nullptr);
    EXPECT_FALSE(called);
}

TEST(RotatingProxyProvider, HttpClientsDrawFromEveryEnabledHttpUseProxyIncludingSocks) {
    TProxyContainer container;
    const auto http = MakeProxy({.Host = QStringLiteral("http")});
    const auto socks = MakeProxy({.Type = ptSocks5, .Host = QStringLiteral("socks")});
    container.Add(http);
    container.Add(socks);
    container.Add(MakeProxy({.Host = QStringLiteral("off"), .Enabled = false}));
    const auto provider = container.GetProxyProviderHttp();
    EXPECT_EQ(provider->GetEnabledProxiesCount(), 2);

    std::set<QString> seen;
    // Over 200 draws both proxies must appear, so the pick cannot always return the same proxy.
    for (int i = 0; i < 200; ++i) {
        TRecordingHttpTarget target;
        const auto used = provider->SetupProxy(target);
        // The returned proxy is the one whose host the target's route was set to.
        ASSERT_TRUE(used == http || used == socks);
        ASSERT_TRUE(target.Route.has_value());
        EXPECT_EQ(target.Route->Host, used->Host());
        seen.insert(used->Host());
    }
    EXPECT_EQ(seen, (std::set<QString>{QStringLiteral("http"), QStringLiteral("socks")}));
}

TEST(RotatingProxyProvider, ProcedureVariantNeverHandsOutANonHttpProxy) {
    TProxyContainer container;
    container.Add(MakeProxy({.Type = ptSocks5, .Host = QStringLiteral("socks5")}));
    container.Add(MakeProxy({.Type = ptSocks4, .Host = QStringLiteral("socks4")}));
    container.Add(MakeProxy({.Type = ptHttp, .Host = QStringLiteral("http-a")}));
    container.Add(MakeProxy({.Type = ptHttp, .Host = QStringLiteral("http-b")}));
    const auto provider = container.GetProxyProviderHttp();

    std::set<QString> handed;
    for (int i = 0; i < 200; ++i) {
        QString host;
        const auto used = provider->SetupProxy(
            [&](const QString& aHost, quint32, const QString&, const QString&) { host = aHost; });
        ASSERT_NE(used, nullptr);
        // The procedure form hands out only ptHttp, even though both SOCKS proxies are enabled for
        // HTTP use.
        EXPECT_EQ(used->ProxyType(), ptHttp);
        EXPECT_EQ(host, used->Host());
        handed.insert(host);
    }
    EXPECT_EQ(handed, (std::set<QString>{QStringLiteral("http-a"), QStringLiteral("http-b")}));

    TProxyContainer socksOnly;
    socksOnly.Add(MakeProxy({.Type = ptSocks5}));
    // With only a SOCKS proxy the procedure form returns nullptr, although that proxy is enabled.
    EXPECT_EQ(socksOnly.GetProxyProviderHttp()->SetupProxy(kIgnore), nullptr);
}

TEST(RotatingProxyProvider, SmtpClientsAreRefused) {
    TProxyContainer container;
    container.Add(MakeProxy({.Type = ptSocks5, .Smtp = true}));
    TRecordingSmtpTarget target;
    try {
        // SetupProxy throws before touching the SMTP target, as the Calls check below confirms.
        container.GetProxyProviderHttp()->SetupProxy(target);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("You are not supposed to use rotating proxy on SMTP clients."));
    }
    EXPECT_EQ(target.Calls, 0);
}

TEST(RotatingProxyProvider, ProvidersSeeChangesOfTheContainer) {
    TProxyContainer container;
    const auto provider = container.GetProxyProviderHttp();
    // Each call makes a new provider, yet the one kept here still reads the container as it
    // changes.
    EXPECT_NE(provider, container.GetProxyProviderHttp());
    EXPECT_EQ(provider->GetEnabledProxiesCount(), 0);
    const auto proxy = MakeProxy({});
    container.Add(proxy);
    EXPECT_EQ(provider->GetEnabledProxiesCount(), 1);
    // Switching the proxy off is seen at once, without removing it or adding it again.
    proxy->SetIsEnabled(false);
    EXPECT_EQ(provider->GetEnabledProxiesCount(), 0);
    container.Remove(proxy);
    EXPECT_TRUE(container.GetAllProxies().empty());
}

TEST(ProxyContainer, SelectsAndFindsProxies) {
    TProxyContainer container;
    const auto web = MakeProxy({.Host = QStringLiteral("a"), .Port = 1});
    const auto mail =
        MakeProxy({.Type = ptSocks5, .Host = QStringLiteral("b"), .Port = 2, .Http = false, .Smtp = true});
    const auto both = MakeProxy({.Type = ptSocks4, .Host = QStringLiteral("a"), .Port = 3, .Smtp = true});
    const auto offWeb = MakeProxy({.Host = QStringLiteral("c"), .Port = 4, .Enabled = false});
    for (const auto& p : {web, mail, both, offWeb}) {
        container.Add(p);
    }
    // By these cases, the first two arguments select HTTP use and SMTP use, and the third keeps
    // enabled proxies only. Results keep Add order and list a proxy matching both uses once.
    EXPECT_EQ(container.GetProxies(true, false, true), (TProxyList{web, both}));
    EXPECT_EQ(container.GetProxies(false, true, true), (TProxyList{mail, both}));
    EXPECT_EQ(container.GetProxies(true, true, true), (TProxyList{web, mail, both}));
    EXPECT_EQ(container.GetProxies(true, false, false), (TProxyList{web, both, offWeb}));
    EXPECT_TRUE(container.GetProxies(false, false, false).empty());
    EXPECT_EQ(container.GetAllProxies(), (TProxyList{web, mail, both, offWeb}));

    EXPECT_EQ(container.FindById(mail->Id()), mail);
    EXPECT_EQ(container.FindById(QStringLiteral("nope")), nullptr);
    // FindByHost returns the first match in Add order and compares hosts case-sensitively.
    EXPECT_EQ(container.FindByHost(QStringLiteral("a")), web);
    EXPECT_EQ(container.FindByHost(QStringLiteral("A")), nullptr);
    // Host and port together pick the third proxy over the first, which has the same host.
    EXPECT_EQ(container.FindByHostAndPort(QStringLiteral("a"), 3), both);
    EXPECT_EQ(container.FindByHostAndPort(QStringLiteral("b"), 3), nullptr);
}

TEST(RotatingProxyProvider, ServesRequestsFromThreadsWhileTheListChanges) {
    TProxyContainer container;
    container.Add(MakeProxy({.Host = QStringLiteral("stable")}));
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // Each worker takes its own provider and counts only set-ups that returned a proxy.
        workers.emplace_back([&] {
            const auto provider = container.GetProxyProviderHttp();
            while (!stop) {
                TRecordingHttpTarget target;
                try {
                    if (provider->SetupProxy(target)) {
                        ++served;
                    }
                } catch (const Exception&) {
                    // A proxy switched off between pick and set-up fails this one request.
                }
            }
        });
    }
    // Each round adds a proxy, switches it on or off and removes it while the workers draw, so
    // picks race against list changes.
    for (int i = 0; i < 2000; ++i) {
        const auto proxy = MakeProxy({.Host = QString::number(i)});
        container.Add(proxy);
        proxy->SetIsEnabled(i % 2 == 0);
        container.Remove(proxy);
    }
    // More than 100 served set-ups within 60 seconds show the workers kept going through the
    // changes, served by "stable" or a passing proxy.
    ASSERT_TRUE(WaitFor([&] { return served > 100; }, std::chrono::seconds(60)));
    // Set before the joins, or the workers would loop forever.
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    // Every passing proxy was removed again, leaving only "stable".
    EXPECT_EQ(Hosts(container), QStringList{QStringLiteral("stable")});
}
