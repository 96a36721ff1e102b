// The forward proxy's HTTP texts: request lines and targets split, header values read strictly,
// the proxy's own answers (the plain HTML answer and the 502 page) and the access record.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

struct TProxyRequestLine {
    std::string Method;
    std::string Target;
    std::string Protocol; // empty for a request line without one
};

// Splits a request line (without its line end) at blanks into method, target and the rest as the
// protocol. False when the method or the target is empty.
bool SplitRequestLine(std::string_view aLine, TProxyRequestLine& aResult);

// aLine without its CR LF or LF.
std::string_view StripLineEnd(std::string_view aLine);
bool StartsWithNoCase(std::string_view aText, std::string_view aPrefix);
bool ContainsNoCase(std::string_view aText, std::string_view aPart);
// The value of a header line: the text after its first colon, without the blanks around it.
std::string_view HeaderValue(std::string_view aLine);
// A Content-Length value: decimal digits only and small enough for 63 bits; nothing otherwise.
std::optional<qint64> ParseContentLength(std::string_view aValue);
// A chunk-size line: hexadecimal digits, optionally followed by ";" and an extension.
std::optional<qint64> ParseChunkSize(std::string_view aLine);
// The code of a status line such as "HTTP/1.1 200 OK"; 0 when it has none.
int StatusCode(std::string_view aStatusLine);

struct TProxyTarget {
    std::string Scheme; // lower case; empty for CONNECT and origin-form targets
    std::string User;
    std::string Password;
    std::string Host; // without the brackets of an IPv6 literal; empty for origin-form
    quint16 Port = 0;
    std::string PathAndQuery; // "/" at least
};

// Splits a request target: an absolute URL "scheme://[user[:password]@]host[:port][/path][?query]"
// (http when the scheme is missing; port 80, or 443 for https, by default), the "host:port" of a
// CONNECT (443 by default), or an origin-form "/path?query" (no host). Nothing when a host is
// missing or a port is not a number from 1 to 65535.
std::optional<TProxyTarget> ParseProxyTarget(std::string_view aTarget, bool aIsConnect);

enum class TControlPath { None, RefreshProxies, Enable, Disable, SetProxyTtl };

// The control path a request target names. "/refreshProxies", "/enable" and "/disable" must be the
// whole target; "/setProxyTtl" is the path without its query, which goes to aQuery.
TControlPath ControlPathOf(std::string_view aTarget, std::string_view& aQuery);
// The seconds of "/setProxyTtl?<n>": a decimal number that fits 32 bits unsigned; nothing otherwise.
std::optional<quint32> ParseProxyTtl(std::string_view aQuery);

// The proxy's own answer: "HTTP/1.0 " + aStat, its three header lines, an empty line and aValue.
std::string HtmlAnswer(std::string_view aValue, std::string_view aStat);
// The body of the answer to an upstream that cannot be reached.
std::string Page502(std::string_view aHost, quint16 aPort);

// One access record, filled per request.
struct TLogRec {
    QString ClientAddress;
    QDateTime Time;
    QString RequestLine;
    QString Status;
    qint64 Length = 0;
    QString Referrer;
    QString UserAgent;

    // One line in the common log form with referrer and user agent; URLs' secrets masked.
    QString ToString() const;
};
