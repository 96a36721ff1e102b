// What the forward-proxy mode reads from its command line and environment, and the control token
// read from its standard input.
#include "TestSupport.h"
#include "uForwardProxy.h"
#include "uForwardProxyMode.h"
#include "uProcessMode.h"

#include <QString>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A value of 0 is kept, while text, an empty value, a negative number and one beyond the range of
// quint32 all fall back to 60; the switch's name matches in any case.
TEST(ForwardProxyModeOptions, ProxyTtlFallsBackTo60WhenItIsNoNumberOfSeconds) {
    const struct {
        QStringList Arguments;
        quint32 Ttl;
    } cases[] = {
        {{QStringLiteral("--proxyTtl=30")}, 30},
        {{QStringLiteral("--PROXYTTL=0")}, 0},
        {{QStringLiteral("--proxyTtl=abc")}, 60},
        {{QStringLiteral("--proxyTtl=")}, 60},
        {{QStringLiteral("--proxyTtl=-5")}, 60},
        {{QStringLiteral("--proxyTtl=99999999999")}, 60},
        {{}, 60},
    };
    for (const auto& c : cases) {
        const TCommandLineGuard commandLine(c.Arguments);
        EXPECT_EQ(ReadForwardProxyModeOptions().ProxyTtlSeconds, c.Ttl)
            << c.Arguments.join(' ').toStdString();
    }
}

TEST(ForwardProxyModeOptions, TheProxiesFileKeepsItsCaseAndItsLogLiesBesideIt) {
    const TCommandLineGuard commandLine(
        {QStringLiteral("--PROXIESFILE=/home/Ann/Data Folder/Object_Storage.CUR")});
    const TForwardProxyModeOptions options = ReadForwardProxyModeOptions();
    EXPECT_EQ(options.ProxiesFile, QStringLiteral("/home/Ann/Data Folder/Object_Storage.CUR"));
    // The log goes into a logs folder beside the store, its name carrying the version, with the
    // capitals and blank of the path kept.
    EXPECT_EQ(ForwardProxyLogFileName(options.ProxiesFile),
              QStringLiteral("/home/Ann/Data Folder/logs/forwardProxy-" QV_VERSION ".log"));
}

TEST(ForwardProxyModeOptions, ThePortIs8542UnlessTheEnvironmentNamesAnother) {
    // The variable's earlier value is saved so that it can be put back after the cases.
    const QByteArray saved = qgetenv(kForwardProxyPortVariable);
    const struct {
        const char* Value;
        quint16 Port;
    } cases[] = {{nullptr, 8542}, {"18542", 18542}, {"abc", 8542}, {"0", 8542}, {"70000", 8542}};
    for (const auto& c : cases) {
        if (c.Value == nullptr) {
            qunsetenv(kForwardProxyPortVariable);
        } else {
            qputenv(kForwardProxyPortVariable, c.Value);
        }
        EXPECT_EQ(ForwardProxyPort(), c.Port) << (c.Value ? c.Value : "unset");
    }
    qputenv(kForwardProxyPortVariable, saved);
    // qputenv with a null value would leave the variable set but empty, so a variable that was
    // unset before is unset again.
    if (saved.isNull()) {
        qunsetenv(kForwardProxyPortVariable);
    }
    EXPECT_EQ(kForwardProxyPort, 8542);
}

TEST(ForwardProxyControlToken, IsTheFirstLineOfStandardInputAndNothingMore) {
    const struct {
        QByteArray Written;
        bool Close;
        QByteArray Token;
        QByteArray Left;
    } cases[] = {
        {"abc123\n", false, "abc123", ""},
        {"abc123\r\nmore", false, "abc123", "more"},
        {"abc123", true, "abc123", ""},
        {"", true, "", ""},
        // Nothing comes: the wait ends.
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        int ends[2];
        // A fresh pipe for each case stands in for standard input.
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], c.Written.constData(), static_cast<size_t>(c.Written.size())),
                  c.Written.size());
        // With the write end closed the reader sees end of file; in the last case it stays open,
        // so only the 200 ms wait ends the read.
        if (c.Close) {
            ::close(ends[1]);
        }
        EXPECT_EQ(ReadControlTokenLine(ends[0], 200ms), c.Token) << c.Written.toStdString();
        // Closing the write end here lets the read below return what is left and then end of file,
        // instead of blocking.
        if (!c.Close) {
            ::close(ends[1]);
        }
        char rest[64] = {};
        // Whatever ReadControlTokenLine left behind: for "abc123\r\nmore" only "more", so it reads
        // no further than the line's end; a failed read of -1 counts as nothing.
        const ssize_t n = ::read(ends[0], rest, sizeof(rest));
        EXPECT_EQ(QByteArray(rest, static_cast<qsizetype>(std::max<ssize_t>(n, 0))), c.Left)
            << c.Written.toStdString();
        ::close(ends[0]);
    }
}

} // namespace
