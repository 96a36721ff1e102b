// The one table of site hosts and the override that points sites at local servers.
#include "uSiteHosts.h"

#include <gtest/gtest.h>

namespace {

class SiteHostsTest : public ::testing::Test {
protected:
    void TearDown() override { ResetSiteHosts(); }
};

TEST_F(SiteHostsTest, EverySiteHasItsHostsAndNothingElseHasAny) {
    for (int site = 0; site < kSiteCount; ++site) {
        SCOPED_TRACE(site);
        const TSiteHosts hosts = SiteHosts(site);
        // A host holds a "." (engines tell hosts from path parts by it), never a scheme or a path.
        for (const QString& host : {hosts.Host, hosts.Domain, hosts.ImageHost}) {
            EXPECT_TRUE(host.contains(QLatin1Char('.'))) << host.toStdString();
            EXPECT_FALSE(host.contains(QLatin1Char('/'))) << host.toStdString();
        }
        EXPECT_TRUE(hosts.Host.endsWith(hosts.Domain));
    }
    for (const int outside : {-1, 15, 255}) {
        EXPECT_TRUE(SiteHost(outside).isEmpty());
    }
}

TEST_F(SiteHostsTest, OverridePointsOneSiteElsewhereUntilReset) {
    const QString original = SiteHost(ssOodle);
    OverrideSiteHosts(ssOodle, {QStringLiteral("127.0.0.1:8080"), QStringLiteral("localhost:8080"),
                                QStringLiteral("127.0.0.1:8081")});
    EXPECT_EQ(SiteHost(ssOodle), QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(SiteDomain(ssOodle), QStringLiteral("localhost:8080"));
    EXPECT_EQ(SiteImageHost(ssOodle), QStringLiteral("127.0.0.1:8081"));
    EXPECT_NE(SiteHost(ssEBay), QStringLiteral("127.0.0.1:8080"));
    ResetSiteHosts();
    EXPECT_EQ(SiteHost(ssOodle), original);
}

TEST_F(SiteHostsTest, OverrideTextAsChildProcessesReadIt) {
    const QString backpage = SiteHost(ssBackpage);
    OverrideSiteHostsFromText(
        QStringLiteral("4=127.0.0.1:9000; 2=127.0.0.1:9001,localhost:9001 ;x=1;99=a.b;1=;3"));
    EXPECT_EQ(SiteHost(ssCarsCom), QStringLiteral("127.0.0.1:9000"));
    EXPECT_EQ(SiteImageHost(ssCarsCom), QStringLiteral("127.0.0.1:9000"));
    EXPECT_EQ(SiteHost(ssOodle), QStringLiteral("127.0.0.1:9001"));
    EXPECT_EQ(SiteDomain(ssOodle), QStringLiteral("localhost:9001"));
    EXPECT_EQ(SiteHost(ssBackpage), backpage); // an empty host is no override
}

} // namespace
