// The helper's command line, browser switches, password line and output file, without a browser.
#include "TestSupport.h"
#include "uExceptions.h"
#include "uPageFetchOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Sets the process command line to aArgs for as long as the guard lives, so ReadPageFetchOptions
// sees exactly these arguments; the default build is the one whose single-process switch is
// honoured.
TPageFetchOptions Read(const QStringList& aArgs, TPageFetchBuild aBuild = TPageFetchBuild::Vireflow) {
    const TCommandLineGuard guard(aArgs);
    return ReadPageFetchOptions(aBuild);
}

// Feeds aInput to ReadPasswordLine through a real pipe; the marker strings returned on pipe or
// write failure make the comparison fail with a readable value instead of blocking or crashing.
QString ReadLineFrom(const QByteArray& aInput, QByteArray* aRest = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return QStringLiteral("<no pipe>");
    }
    // The inputs are a few bytes, so the whole write fits in the pipe buffer before anything reads
    // it.
    if (::write(fds[1], aInput.constData(), size_t(aInput.size())) != aInput.size()) {
        return QStringLiteral("<short write>");
    }
    ::close(fds[1]);
    const QString line = ReadPasswordLine(fds[0]);
    if (aRest) {
        char buffer[256];
        // Whatever ReadPasswordLine left in the pipe, up to 256 bytes; at end of file or on error
        // the rest is empty.
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        *aRest = QByteArray(buffer, n > 0 ? int(n) : 0);
    }
    ::close(fds[0]);
    return line;
}
} // namespace

TEST(PageFetchOptions, ReadsTheMainProgramsArguments) {
    const TPageFetchOptions options =
        Read({"-url", "http://example.test/a?b=1&c=\"2\"", "-singleProcess", "true", "-proxyHost", "10.0.0.1",
              "-proxyPort", "3128", "-proxyUser", "", "-outputFile", "/data/out123", "-cacheDir",
              "/data/cefCacheCC"});
    EXPECT_EQ(options.Url, QStringLiteral("http://example.test/a?b=1&c=\"2\""));
    EXPECT_TRUE(options.SingleProcess);
    EXPECT_EQ(options.ProxyHost, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(options.ProxyPort, QStringLiteral("3128"));
    // -proxyUser followed by an empty argument still counts as given, unlike -proxyUser as the
    // last argument in the table below.
    EXPECT_TRUE(options.ProxyUserGiven); // given empty: the password line is still read
    EXPECT_TRUE(options.ProxyUser.isEmpty());
    EXPECT_EQ(options.OutputFile, QStringLiteral("/data/out123"));
    EXPECT_EQ(options.CacheDir, QStringLiteral("/data/cefCacheCC"));
}

TEST(PageFetchOptions, NameMatchingRules) {
    struct TCase {
        const char* name;
        QStringList args;
        TPageFetchBuild build;
        QString url;
        bool singleProcess;
        bool proxyUserGiven;
    };
    const TCase cases[] = {
        {"capital True stays multi-process",
         {"-url", "u", "-singleProcess", "True"},
         TPageFetchBuild::Vireflow,
         "u",
         false,
         false},
        {"url as the last argument",
         {"-outputFile", "f", "-url"},
         TPageFetchBuild::Vireflow,
         "",
         false,
         false},
        {"joined with = is not the option",
         {"-url=http://x.test/"},
         TPageFetchBuild::Vireflow,
         "",
         false,
         false},
        {"names keep their case",
         {"-URL", "http://x.test/", "-proxyuser", "bob"},
         TPageFetchBuild::Vireflow,
         "",
         false,
         false},
        {"first occurrence wins",
         {"-url", "first", "-url", "second"},
         TPageFetchBuild::Vireflow,
         "first",
         false,
         false},
        {"Tarnwick never single-process",
         {"-url", "u", "-singleProcess", "true"},
         TPageFetchBuild::Tarnwick,
         "u",
         false,
         false},
        {"user option last is not given",
         {"-url", "u", "-proxyUser"},
         TPageFetchBuild::Vireflow,
         "u",
         false,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TPageFetchOptions options = Read(c.args, c.build);
        EXPECT_EQ(options.Url, c.url);
        EXPECT_EQ(options.SingleProcess, c.singleProcess);
        EXPECT_EQ(options.ProxyUserGiven, c.proxyUserGiven);
    }
}

// For Vireflow the second argument set to true doubles the time-out from 30000 to 60000 ms;
// Tarnwick gets 60000 even with false.
TEST(PageFetchOptions, ReadTimeOutsOfTheTwoBuilds) {
    EXPECT_EQ(PageFetchReadTimeout(TPageFetchBuild::Vireflow, false), 30000u);
    EXPECT_EQ(PageFetchReadTimeout(TPageFetchBuild::Vireflow, true), 60000u);
    EXPECT_EQ(PageFetchReadTimeout(TPageFetchBuild::Tarnwick, false), 60000u);
}

TEST(PageFetchOptions, PasswordIsTheFirstLineOnly) {
    QByteArray rest;
    // The bytes are read as UTF-8, so C3 A9 becomes U+00E9; the rest check shows the read stops
    // right after the line feed.
    EXPECT_EQ(ReadLineFrom("s3cr\xC3\xA9t\nnext line", &rest), QStringLiteral("s3cr\u00E9t"));
    EXPECT_EQ(rest, QByteArray("next line")); // nothing after the line is consumed
    // A carriage return before the line feed is dropped; an empty line and empty input both give a
    // null QString.
    EXPECT_EQ(ReadLineFrom("pass\r\n"), QStringLiteral("pass"));
    EXPECT_EQ(ReadLineFrom("\n"), QString());
    EXPECT_EQ(ReadLineFrom("no line break"), QStringLiteral("no line break"));
    EXPECT_EQ(ReadLineFrom(""), QString());
}

TEST(PageFetchOptions, BrowserSwitches) {
    TPageFetchOptions options;
    // Default options add nothing beyond --disable-gpu.
    EXPECT_EQ(BuildChromiumFlags(QString(), options, false), QStringLiteral("--disable-gpu"));
    // What the environment says about proxies or processes gives way to this run's options.
    EXPECT_EQ(
        BuildChromiumFlags(QStringLiteral("--proxy-server=127.0.0.1:8542  --proxy-bypass-list=<-loopback> "
                                          "--single-process --disable-gpu"),
                           options, false),
        QStringLiteral("--proxy-bypass-list=<-loopback> --disable-gpu"));
    options.ProxyHost = QStringLiteral("proxy.example.test");
    options.ProxyPort = QStringLiteral("3128");
    EXPECT_EQ(BuildChromiumFlags(QString(), options, true),
              QStringLiteral("--disable-gpu --proxy-server=proxy.example.test:3128 --single-process"));
    // An IPv6 literal is put in brackets so its colons are not read as the port separator.
    options.ProxyHost = QStringLiteral("::1");
    EXPECT_EQ(BuildChromiumFlags(QString(), options, false),
              QStringLiteral("--disable-gpu --proxy-server=[::1]:3128"));
    // With no port, only the host is written, with no trailing colon.
    options.ProxyPort.clear();
    EXPECT_EQ(BuildChromiumFlags(QString(), options, false),
              QStringLiteral("--disable-gpu --proxy-server=[::1]"));

    // A host or port that would add switches of its own is refused.
    for (const auto& [host, port] : {std::pair{"evil.test --remote-debugging-port=9222", "80"},
                                     std::pair{"evil.test", "80 --no-sandbox"}, std::pair{"a;b", "1"}}) {
        // Spaces or a semicolon in either the host or the port make BuildChromiumFlags throw
        // instead of building a switch line.
        options.ProxyHost = QString::fromLatin1(host);
        options.ProxyPort = QString::fromLatin1(port);
        EXPECT_THROW(BuildChromiumFlags(QString(), options, false), Exception) << host << " " << port;
    }
}

TEST(PageFetchOptions, CacheFolderRemovalIsRefusedForUserFolders) {
    const QString home = QDir::homePath();
    EXPECT_FALSE(IsFolderSafeToDelete(QString()));
    EXPECT_FALSE(IsFolderSafeToDelete(QStringLiteral("  ")));
    EXPECT_FALSE(IsFolderSafeToDelete(QStringLiteral("/")));
    EXPECT_FALSE(IsFolderSafeToDelete(home));
    EXPECT_FALSE(IsFolderSafeToDelete(home + QStringLiteral("/")));
    // "/data/.." resolves back to the home folder, so it is refused like home itself.
    EXPECT_FALSE(IsFolderSafeToDelete(home + QStringLiteral("/data/..")));
    // The parent of home is refused as well; only a folder below home, as on the last line, is
    // accepted.
    EXPECT_FALSE(IsFolderSafeToDelete(QFileInfo(home).absolutePath()));
    EXPECT_TRUE(IsFolderSafeToDelete(home + QStringLiteral("/data/Quorvane/cefCacheCC")));
}

TEST(PageFetchOptions, ResultFileIsUtf8WithCrLfLines) {
    struct TCase {
        QString text;
        QByteArray bytes;
    };
    // Empty text gives an empty file with no byte order mark; any other text gets the mark, every
    // LF, CRLF or lone CR becomes CRLF, and a last line without a break gets one.
    const TCase cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("one"), QByteArray("\xEF\xBB\xBFone\r\n")},
        {QStringLiteral("a\nb\r\nc\rd\r\n"), QByteArray("\xEF\xBB\xBF"
                                                        "a\r\nb\r\nc\r\nd\r\n")},
        {QStringLiteral("a\n\nb"), QByteArray("\xEF\xBB\xBF"
                                              "a\r\n\r\nb\r\n")},
        {QStringLiteral("caf\u00E9 \u4E2D \U0001F697"),
         QByteArray("\xEF\xBB\xBF"
                    "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x9A\x97\r\n")},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out1"));
    for (const TCase& c : cases) {
        // The main program made the file; a longer older content must not survive.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and much longer content that must not survive");
        old.close();
        ASSERT_TRUE(WriteResultFile(c.text, path));
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), c.bytes) << c.text.toStdString();
    }
    // A path in a missing folder returns false rather than throwing.
    EXPECT_FALSE(WriteResultFile(QStringLiteral("x"), dir.filePath(QStringLiteral("no/such/folder/out"))));
}
