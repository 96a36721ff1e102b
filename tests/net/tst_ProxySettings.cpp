/*
 * Tests the single-proxy settings: their defaults, the seven-line text form in both directions,
 * saving to and loading from a QSettings file with the password protected, and
 * ProxyFromOldSettings, which turns these settings into a list proxy. The migration is checked
 * against a TProxyContainer that already holds one host, so a duplicate host can be shown to give
 * no proxy.
 */
#include "ProxyTestHelpers.h"
#include "uDataProtection.h"
#include "uProxyContainer.h"
#include "uProxyMigration.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ProxySettings, StartsOffWithSocksVersion4) {
    const TProxySettings settings;
    EXPECT_FALSE(settings.Enabled());
    EXPECT_EQ(settings.Host(), QString());
    EXPECT_EQ(settings.Port(), 0);
    EXPECT_FALSE(settings.IsSOCKS());
    EXPECT_EQ(settings.SOCKSVersion(), QStringLiteral("v4"));
}

// Every line ends in CRLF, flags are written as True or False, and the password line takes the
// argument given to ToText, not a stored password.
TEST(ProxySettings, TextHasItsSevenLinesInOrder) {
    TProxySettings settings;
    settings.SetEnabled(true);
    settings.SetHost(QStringLiteral("10.1.2.3"));
    settings.SetPort(8080);
    settings.SetUsername(QStringLiteral("joe"));
    settings.SetIsSOCKS(false);
    settings.SetSOCKSVersion(QStringLiteral("v5"));
    EXPECT_EQ(
        settings.ToText(QStringLiteral("stored")),
        QStringLiteral("enabled=True\r\nhost=10.1.2.3\r\nport=8080\r\nusername=joe\r\npassword=stored\r\n"
                       "socks=False\r\nsocks_version=v5\r\n"));
}

// Parsing: True, -1, TRUE and 1 read as on, while yes and 0 read as off; an empty or non-numeric
// port gives 0, and spaces around a number are trimmed; keys match without regard to case and bare
// LF line ends work; a password that only looks protected is kept as written.
TEST(ProxySettings, ReadsFlagsNumbersAndPlainPasswords) {
    struct Case {
        const char* text;
        bool enabled;
        qint32 port;
        bool socks;
        const char* password;
    };
    const Case cases[] = {
        {"enabled=True\r\nport=80\r\nsocks=false\r\npassword=plain\r\n", true, 80, false, "plain"},
        {"enabled=-1\r\nport=abc\r\nsocks=TRUE\r\npassword=qvprot1:not-a-box\r\n", true, 0, true,
         "qvprot1:not-a-box"},
        {"enabled=yes\r\nport=\r\nsocks=0\r\n", false, 0, false, ""},
        {"ENABLED=1\nport= 3128 \nsocks=1\n", true, 3128, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TProxySettings settings;
        settings.FromText(QString::fromLatin1(c.text));
        EXPECT_EQ(settings.Enabled(), c.enabled);
        EXPECT_EQ(settings.Port(), c.port);
        EXPECT_EQ(settings.IsSOCKS(), c.socks);
        EXPECT_EQ(settings.Password(), QString::fromLatin1(c.password));
    }
}

// Loading from a file with no value leaves the defaults; saving writes the text form under
// kValueName with the password replaced by kProtectedPrefix and protected data, so the plain
// password never appears, and loading gives it back.
TEST(ProxySettings, SavesAndLoadsWithThePasswordProtected) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("settings.conf"));
    {
        QSettings registry(file, QSettings::IniFormat);
        TProxySettings empty;
        empty.Load(registry); // no value yet: the defaults stay
        EXPECT_EQ(empty.SOCKSVersion(), QStringLiteral("v4"));

        TProxySettings settings;
        settings.SetEnabled(true);
        settings.SetHost(QStringLiteral("proxy.example"));
        settings.SetPort(1080);
        settings.SetUsername(QStringLiteral("joe"));
        settings.SetPassword(QStringLiteral("s3cret=!"));
        settings.SetIsSOCKS(true);
        settings.SetSOCKSVersion(QStringLiteral("v5"));
        settings.Save(registry);
    }
    QSettings registry(file, QSettings::IniFormat);
    const QString raw = registry.value(TProxySettings::kValueName).toString();
    EXPECT_TRUE(
        raw.startsWith(QStringLiteral("enabled=True\r\nhost=proxy.example\r\nport=1080\r\nusername=joe\r\n"
                                      "password=") +
                       kProtectedPrefix));
    EXPECT_FALSE(raw.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(raw.endsWith(QStringLiteral("\r\nsocks=True\r\nsocks_version=v5\r\n")));

    TProxySettings loaded;
    loaded.Load(registry);
    EXPECT_TRUE(loaded.Enabled());
    EXPECT_EQ(loaded.Host(), QStringLiteral("proxy.example"));
    EXPECT_EQ(loaded.Port(), 1080);
    EXPECT_EQ(loaded.Username(), QStringLiteral("joe"));
    EXPECT_EQ(loaded.Password(), QStringLiteral("s3cret=!"));
    EXPECT_TRUE(loaded.IsSOCKS());
    EXPECT_EQ(loaded.SOCKSVersion(), QStringLiteral("v5"));
}

// Worked migration cases: the host is trimmed; v5 gives SOCKS5 but V5 falls to SOCKS4, so the
// version is compared case-sensitively; a non-SOCKS setting gives HTTP whatever its version; a
// disabled setting, or a host already in the container after trimming, gives nullptr. Each proxy
// made is enabled, keeps port 1080 and has auth off without a user name.
TEST(ProxySettings, OldProxyBecomesAListProxyOnlyWhenItMust) {
    struct Case {
        const char* name;
        bool enabled;
        bool socks;
        const char* version;
        const char* host;
        bool expected;
        TProxyTypeEnum type;
    };
    const Case cases[] = {
        {"socks v5", true, true, "v5", " old.example ", true, ptSocks5},
        {"socks V5 in other case", true, true, "V5", "old.example", true, ptSocks4},
        {"socks v4", true, true, "v4", "old.example", true, ptSocks4},
        {"http", true, false, "v5", "old.example", true, ptHttp},
        {"host already listed", true, true, "v5", " listed.example ", false, ptHttp},
        {"disabled", false, true, "v5", "old.example", false, ptHttp},
    };
    TProxyContainer container;
    container.Add(MakeProxy({.Host = QStringLiteral("listed.example")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProxySettings settings;
        settings.SetEnabled(c.enabled);
        settings.SetIsSOCKS(c.socks);
        settings.SetSOCKSVersion(QString::fromLatin1(c.version));
        settings.SetHost(QString::fromLatin1(c.host));
        settings.SetPort(1080);
        const auto proxy = ProxyFromOldSettings(settings, container);
        ASSERT_EQ(proxy != nullptr, c.expected);
        if (proxy) {
            EXPECT_EQ(proxy->ProxyType(), c.type);
            EXPECT_EQ(proxy->Host(), QString::fromLatin1(c.host).trimmed());
            EXPECT_EQ(proxy->Port(), 1080);
            EXPECT_TRUE(proxy->IsEnabled());
            EXPECT_FALSE(proxy->IsAuthEnabled());
        }
    }
}

// User name and password are trimmed, and a non-blank user name turns auth on; a user name of only
// spaces leaves auth off and drops the password as well.
TEST(ProxySettings, OldCredentialsAreTrimmedAndTurnAuthenticationOn) {
    TProxyContainer container;
    TProxySettings settings;
    settings.SetEnabled(true);
    settings.SetHost(QStringLiteral("h"));
    settings.SetUsername(QStringLiteral(" joe "));
    settings.SetPassword(QStringLiteral(" pw "));
    auto proxy = ProxyFromOldSettings(settings, container);
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->IsAuthEnabled());
    EXPECT_EQ(proxy->AuthUsername(), QStringLiteral("joe"));
    EXPECT_EQ(proxy->AuthPassword(), QStringLiteral("pw"));

    settings.SetUsername(QStringLiteral("   "));
    proxy = ProxyFromOldSettings(settings, container);
    ASSERT_NE(proxy, nullptr);
    EXPECT_FALSE(proxy->IsAuthEnabled());
    EXPECT_EQ(proxy->AuthUsername(), QString());
    EXPECT_EQ(proxy->AuthPassword(), QString());
}
