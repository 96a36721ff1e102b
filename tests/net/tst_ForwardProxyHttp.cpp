// The forward proxy's request texts: targets in their three forms, the strict reading of lengths
// and chunk sizes, the control paths, and the proxy's own answers byte for byte.
#include "uForwardProxyHttp.h"

#include <gtest/gtest.h>

namespace {

struct TTargetCase {
    const char* Target;
    bool IsConnect;
    bool Valid;
    const char* Scheme;
    const char* Host;
    quint16 Port;
    const char* PathAndQuery;
    const char* User;
    const char* Password;
};

class ForwardProxyTarget : public ::testing::TestWithParam<TTargetCase> {};

TEST_P(ForwardProxyTarget, Splits) {
    const TTargetCase& c = GetParam();
    const auto target = ParseProxyTarget(c.Target, c.IsConnect);
    ASSERT_EQ(target.has_value(), c.Valid) << c.Target;
    if (!c.Valid) {
        return;
    }
    EXPECT_EQ(target->Scheme, c.Scheme);
    EXPECT_EQ(target->Host, c.Host);
    EXPECT_EQ(target->Port, c.Port);
    EXPECT_EQ(target->PathAndQuery, c.PathAndQuery);
    EXPECT_EQ(target->User, c.User);
    EXPECT_EQ(target->Password, c.Password);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ForwardProxyTarget,
    ::testing::Values(
        TTargetCase{"http://example.com/a/b?c=d", false, true, "http", "example.com", 80, "/a/b?c=d", "", ""},
        TTargetCase{"HTTP://example.com:8080", false, true, "http", "example.com", 8080, "/", "", ""},
        TTargetCase{"https://example.com?q", false, true, "https", "example.com", 443, "/?q", "", ""},
        TTargetCase{"http://ann:p%40ss:w@example.com:81/x", false, true, "http", "example.com", 81, "/x",
                    "ann", "p%40ss:w"},
        TTargetCase{"http://[::1]:8080/v6", false, true, "http", "::1", 8080, "/v6", "", ""},
        TTargetCase{"example.com/no-scheme", false, true, "http", "example.com", 80, "/no-scheme", "", ""},
        TTargetCase{"/refreshProxies", false, true, "", "", 0, "/refreshProxies", "", ""},
        TTargetCase{"example.com:443", true, true, "", "example.com", 443, "/", "", ""},
        TTargetCase{"example.com", true, true, "", "example.com", 443, "/", "", ""},
        TTargetCase{"[2001:db8::1]:8443", true, true, "", "2001:db8::1", 8443, "/", "", ""},
        TTargetCase{"http://example.com:0/", false, false, "", "", 0, "", "", ""},
        TTargetCase{"http://example.com:65536/", false, false, "", "", 0, "", "", ""},
        TTargetCase{"http://example.com:8x/", false, false, "", "", 0, "", "", ""},
        TTargetCase{"http:///path", false, false, "", "", 0, "", "", ""},
        TTargetCase{"example.com:", true, true, "", "example.com", 443, "/", "", ""},
        TTargetCase{":443", true, false, "", "", 0, "", "", ""},
        TTargetCase{"[::1:443", true, false, "", "", 0, "", "", ""}));

TEST(ForwardProxyText, RequestLineSplitsAtBlanks) {
    TProxyRequestLine line;
    ASSERT_TRUE(SplitRequestLine("GET http://a/ HTTP/1.1", line));
    EXPECT_EQ(line.Method, "GET");
    EXPECT_EQ(line.Target, "http://a/");
    EXPECT_EQ(line.Protocol, "HTTP/1.1");
    ASSERT_TRUE(SplitRequestLine("GET http://a/", line));
    EXPECT_EQ(line.Protocol, "");
    EXPECT_FALSE(SplitRequestLine("GET", line));
    EXPECT_FALSE(SplitRequestLine(" http://a/ HTTP/1.1", line));
}

TEST(ForwardProxyText, LengthsAndChunkSizesAreReadStrictly) {
    EXPECT_EQ(ParseContentLength(" 1234 "), 1234);
    EXPECT_EQ(ParseContentLength("0"), 0);
    for (const char* bad : {"", "-5", "+5", "12abc", "1 2", "0x10", "99999999999999999999"}) {
        EXPECT_FALSE(ParseContentLength(bad).has_value()) << bad;
    }
    EXPECT_EQ(ParseChunkSize("1a\r\n"), 26);
    EXPECT_EQ(ParseChunkSize("FF;name=value\r\n"), 255);
    EXPECT_EQ(ParseChunkSize("0\n"), 0);
    for (const char* bad : {"\r\n", "xyz\r\n", "-1\r\n", "1234567890abcdef0\r\n"}) {
        EXPECT_FALSE(ParseChunkSize(bad).has_value()) << bad;
    }
    EXPECT_EQ(StatusCode("HTTP/1.1 100 Continue"), 100);
    EXPECT_EQ(StatusCode("HTTP/1.0 502"), 502);
    EXPECT_EQ(StatusCode("HTTP/1.1"), 0);
}

TEST(ForwardProxyText, ControlPaths) {
    std::string_view query;
    EXPECT_EQ(ControlPathOf("/refreshProxies", query), TControlPath::RefreshProxies);
    EXPECT_EQ(ControlPathOf("/enable", query), TControlPath::Enable);
    EXPECT_EQ(ControlPathOf("/disable", query), TControlPath::Disable);
    // The plain three are whole targets; only the TTL path takes a query.
    EXPECT_EQ(ControlPathOf("/disable?now", query), TControlPath::None);
    EXPECT_EQ(ControlPathOf("/Disable", query), TControlPath::None);
    EXPECT_EQ(ControlPathOf("/setProxyTtl?120", query), TControlPath::SetProxyTtl);
    EXPECT_EQ(query, "120");
    EXPECT_EQ(ParseProxyTtl("120"), 120u);
    EXPECT_EQ(ParseProxyTtl("4294967295"), 4294967295u);
    for (const char* bad : {"", "abc", "-1", "4294967296", "12 "}) {
        EXPECT_FALSE(ParseProxyTtl(bad).has_value()) << bad;
    }
}

TEST(ForwardProxyText, OwnAnswersByteForByte) {
    EXPECT_EQ(
        HtmlAnswer("OK", "200"),
        "HTTP/1.0 200\r\nContent-type: text/html\r\nContent-length: 2\r\nproxy-Connection: close\r\n\r\nOK");
    EXPECT_EQ(Page502("example.com", 8443), "<html>\r\n"
                                            "<head><title>Bad address!</title></head>\r\n"
                                            "<body>\r\n"
                                            "<H1>Bad address!</H1>\r\n"
                                            "<P>\r\n"
                                            "Unable to connect with: example.com:8443\r\n"
                                            "<P>\r\n"
                                            "Requested address is bad, or server is not accessible now.\r\n"
                                            "<P>\r\n"
                                            "<H2>Error 502</H2>\r\n"
                                            "<P>\r\n"
                                            "</body>\r\n"
                                            "</html>\r\n");
}

TEST(ForwardProxyText, AccessRecordMasksSecrets) {
    TLogRec record;
    record.ClientAddress = QStringLiteral("127.0.0.1:5000");
    record.Time = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    record.RequestLine = QStringLiteral("GET http://ann:secret@example.com/?password=hunter2 HTTP/1.1");
    record.Status = QStringLiteral("200");
    record.Length = 12;
    const QString line = record.ToString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("127.0.0.1:5000 - - [02/"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("\" 200 12 \""))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("secret")));
    EXPECT_FALSE(line.contains(QStringLiteral("hunter2")));
}

} // namespace
