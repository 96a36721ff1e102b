/*
 * Parses the text of HTTP requests and answers for the forward proxy and builds its own replies.
 * Request lines are split at blanks, and targets are taken apart into scheme, credentials, host,
 * port and path. Header numbers (Content-Length, chunk sizes, status codes, the TTL query) are
 * read strictly, so signs, inner blanks or oversized values give nothing rather than a wrong
 * number. Matching ignores ASCII case only. HtmlAnswer and Page502 form the proxy's own answers,
 * and TLogRec::ToString gives the access line with secrets masked.
 */
#include "uForwardProxyHttp.h"

#include "uRedact.h"

#include <algorithm>
#include <limits>

namespace {

// Only ASCII letters change; any other byte, UTF-8 bytes included, is compared exactly as it is by
// the no-case helpers below.
char UpperAscii(char aChar) {
    return aChar >= 'a' && aChar <= 'z' ? static_cast<char>(aChar - 'a' + 'A') : aChar;
}

bool EqualNoCase(std::string_view aLeft, std::string_view aRight) {
    return aLeft.size() == aRight.size() &&
           std::equal(aLeft.begin(), aLeft.end(), aRight.begin(),
                      [](char aA, char aB) { return UpperAscii(aA) == UpperAscii(aB); });
}

// Only spaces and tabs count as blanks; a CR or LF still in the text stays.
std::string_view TrimBlanks(std::string_view aText) {
    while (!aText.empty() && (aText.front() == ' ' || aText.front() == '\t')) {
        aText.remove_prefix(1);
    }
    while (!aText.empty() && (aText.back() == ' ' || aText.back() == '\t')) {
        aText.remove_suffix(1);
    }
    return aText;
}

bool AllDigits(std::string_view aText) {
    return !aText.empty() &&
           std::all_of(aText.begin(), aText.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The length check comes before std::stoi, so a long digit string is rejected here rather than
// making stoi throw: "123456" stops here, while "99999" gets through and fails the range check.
// Leading zeros count towards the five, so "00080" gives port 80.
std::optional<quint16> ParsePort(std::string_view aText) {
    if (!AllDigits(aText) || aText.size() > 5) {
        return std::nullopt;
    }
    const int port = std::stoi(std::string(aText));
    if (port < 1 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(port);
}

// "host", "host:port", "[v6]" or "[v6]:port" into aTarget; false when malformed.
bool SplitHostAndPort(std::string_view aAuthority, quint16 aDefaultPort, TProxyTarget& aTarget) {
    std::string_view host = aAuthority;
    std::string_view port;
    // A bracketed IPv6 literal is split at its closing bracket, so the colons inside it are never
    // taken for the port separator; "[::1]:8080" gives host "::1" and port 8080.
    if (aAuthority.starts_with('[')) {
        const std::size_t close = aAuthority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        host = aAuthority.substr(1, close - 1);
        const std::string_view rest = aAuthority.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':')) {
                return false;
            }
            port = rest.substr(1);
        }
    } else if (const std::size_t colon = aAuthority.rfind(':'); colon != std::string_view::npos) {
        host = aAuthority.substr(0, colon);
        port = aAuthority.substr(colon + 1);
    }
    if (host.empty()) {
        return false;
    }
    aTarget.Host = std::string(host);
    if (port.empty()) {
        aTarget.Port = aDefaultPort;
        return true;
    }
    // On a bad port, Host stays set and Port becomes 0; ParseProxyTarget drops the whole target
    // when this returns false.
    const auto number = ParsePort(port);
    aTarget.Port = number.value_or(0);
    return number.has_value();
}

} // namespace

// Each call of next takes the text up to the next single blank. So "GET  /", with two blanks,
// yields an empty target and false. Whatever follows the second blank, blanks included, becomes
// the protocol, which is empty for "GET /".
bool SplitRequestLine(std::string_view aLine, TProxyRequestLine& aResult) {
    const auto next = [&aLine]() {
        const std::size_t blank = aLine.find(' ');
        const std::string_view word = aLine.substr(0, blank);
        aLine = blank == std::string_view::npos ? std::string_view() : aLine.substr(blank + 1);
        return std::string(word);
    };
    aResult.Method = next();
    aResult.Target = next();
    aResult.Protocol = std::string(aLine);
    return !aResult.Method.empty() && !aResult.Target.empty();
}

// The LF is removed before the CR, so both "\r\n" and "\n" go, and so does a lone trailing "\r".
std::string_view StripLineEnd(std::string_view aLine) {
    if (aLine.ends_with('\n')) {
        aLine.remove_suffix(1);
    }
    if (aLine.ends_with('\r')) {
        aLine.remove_suffix(1);
    }
    return aLine;
}

bool StartsWithNoCase(std::string_view aText, std::string_view aPrefix) {
    return aText.size() >= aPrefix.size() && EqualNoCase(aText.substr(0, aPrefix.size()), aPrefix);
}

// Tries every start position with EqualNoCase, so the cost grows with both lengths; an empty part
// is found in any text.
bool ContainsNoCase(std::string_view aText, std::string_view aPart) {
    if (aPart.empty()) {
        return true;
    }
    for (std::size_t i = 0; i + aPart.size() <= aText.size(); ++i) {
        if (EqualNoCase(aText.substr(i, aPart.size()), aPart)) {
            return true;
        }
    }
    return false;
}

// The split is at the first colon, so "Host: a:80\r\n" gives "a:80"; a line without a colon gives
// an empty value.
std::string_view HeaderValue(std::string_view aLine) {
    const std::size_t colon = aLine.find(':');
    return colon == std::string_view::npos ? std::string_view()
                                           : TrimBlanks(StripLineEnd(aLine.substr(colon + 1)));
}

std::optional<qint64> ParseContentLength(std::string_view aValue) {
    // Blanks around the value are dropped first. A sign, as in "+5" or "-1", fails AllDigits, so
    // std::stoll never sees one and never throws.
    aValue = TrimBlanks(aValue);
    // 18 digits always fit 63 bits.
    if (!AllDigits(aValue) || aValue.size() > 18) {
        return std::nullopt;
    }
    return std::stoll(std::string(aValue));
}

// Everything from the first ';' on is a chunk extension and is ignored. At most 15 hex digits (60
// bits) are taken, so size * 16 cannot overflow. For example, "1a;x=y\r\n" gives 26.
std::optional<qint64> ParseChunkSize(std::string_view aLine) {
    std::string_view digits = StripLineEnd(aLine);
    digits = TrimBlanks(digits.substr(0, digits.find(';')));
    if (digits.empty() || digits.size() > 15) {
        return std::nullopt;
    }
    qint64 size = 0;
    for (const char c : digits) {
        int value = 0;
        if (c >= '0' && c <= '9') {
            value = c - '0';
        } else if (UpperAscii(c) >= 'A' && UpperAscii(c) <= 'F') {
            value = UpperAscii(c) - 'A' + 10;
        } else {
            return std::nullopt;
        }
        size = size * 16 + value;
    }
    return size;
}

// The three characters after the first blank must all be digits: "HTTP/1.1 200 OK" gives 200, and
// "HTTP/1.1 20" gives 0.
int StatusCode(std::string_view aStatusLine) {
    const std::size_t blank = aStatusLine.find(' ');
    if (blank == std::string_view::npos) {
        return 0;
    }
    const std::string_view code = aStatusLine.substr(blank + 1, 3);
    return code.size() == 3 && AllDigits(code) ? std::stoi(std::string(code)) : 0;
}

std::optional<TProxyTarget> ParseProxyTarget(std::string_view aTarget, bool aIsConnect) {
    TProxyTarget target;
    // A CONNECT target is a bare authority; PathAndQuery is still set to "/" so the field keeps
    // its minimum.
    if (aIsConnect) {
        target.PathAndQuery = "/";
        return SplitHostAndPort(aTarget, 443, target) ? std::optional(target) : std::nullopt;
    }
    // Origin form leaves Scheme and Host empty and Port 0.
    if (aTarget.starts_with('/')) {
        target.PathAndQuery = std::string(aTarget);
        return target;
    }
    std::string_view rest = aTarget;
    target.Scheme = "http";
    // Only the scheme is lower-cased, ASCII only. Without "://" the scheme stays "http", and the
    // whole text is authority plus path.
    if (const std::size_t separator = rest.find("://"); separator != std::string_view::npos) {
        target.Scheme.clear();
        for (const char c : rest.substr(0, separator)) {
            target.Scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        rest = rest.substr(separator + 3);
    }
    const std::size_t pathStart = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, pathStart);
    const std::string_view path =
        pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "/" + std::string in optimised builds.
    if (!path.starts_with('/')) {
        target.PathAndQuery.reserve(path.size() + 1);
        target.PathAndQuery.push_back('/');
    }
    target.PathAndQuery.append(path);
    // The last '@' ends the user info, so an '@' inside the password stays in it. The first colon
    // splits user from password, and user info without a colon leaves Password empty.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        const std::size_t colon = userInfo.find(':');
        target.User = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            target.Password = std::string(userInfo.substr(colon + 1));
        }
        authority = authority.substr(at + 1);
    }
    const quint16 defaultPort = target.Scheme == "https" ? 443 : 80;
    return SplitHostAndPort(authority, defaultPort, target) ? std::optional(target) : std::nullopt;
}

// Matches are exact and case-sensitive on the target as sent, so "/enable?x" names no control
// path.
TControlPath ControlPathOf(std::string_view aTarget, std::string_view& aQuery) {
    aQuery = {};
    if (aTarget == "/refreshProxies") {
        return TControlPath::RefreshProxies;
    }
    if (aTarget == "/enable") {
        return TControlPath::Enable;
    }
    if (aTarget == "/disable") {
        return TControlPath::Disable;
    }
    const std::size_t question = aTarget.find('?');
    if (aTarget.substr(0, question) == "/setProxyTtl") {
        aQuery = question == std::string_view::npos ? std::string_view() : aTarget.substr(question + 1);
        return TControlPath::SetProxyTtl;
    }
    return TControlPath::None;
}

// Ten digits can still exceed 4294967295 (9999999999 does), hence the range check after the length
// check; an empty query fails AllDigits.
std::optional<quint32> ParseProxyTtl(std::string_view aQuery) {
    if (!AllDigits(aQuery) || aQuery.size() > 10) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(std::string(aQuery));
    if (value > std::numeric_limits<quint32>::max()) {
        return std::nullopt;
    }
    return static_cast<quint32>(value);
}

std::string HtmlAnswer(std::string_view aValue, std::string_view aStat) {
    std::string answer = "HTTP/1.0 ";
    answer.append(aStat)
        .append("\r\nContent-type: text/html\r\nContent-length: ")
        .append(std::to_string(aValue.size()))
        .append("\r\nproxy-Connection: close\r\n\r\n")
        .append(aValue);
    return answer;
}

// Every line, the one naming aHost and aPort included, ends in CR LF.
std::string Page502(std::string_view aHost, quint16 aPort) {
    std::string page;
    for (const std::string& line :
         {std::string("<html>"), std::string("<head><title>Bad address!</title></head>"),
          std::string("<body>"), std::string("<H1>Bad address!</H1>"), std::string("<P>"),
          "Unable to connect with: " + std::string(aHost) + ":" + std::to_string(aPort), std::string("<P>"),
          std::string("Requested address is bad, or server is not accessible now."), std::string("<P>"),
          std::string("<H2>Error 502</H2>"), std::string("<P>"), std::string("</body>"),
          std::string("</html>")}) {
        page.append(line).append("\r\n");
    }
    return page;
}

// The whole composed line, not only the request line and referrer, passes through RedactSecrets.
QString TLogRec::ToString() const {
    const auto quoted = [](const QString& aText) { return QLatin1Char('"') + aText + QLatin1Char('"'); };
    return RedactSecrets(
        ClientAddress + QStringLiteral(" - - [") + Time.toString(QStringLiteral("dd/MMM/yyyy:HH:mm:ss")) +
        QStringLiteral("] ") + quoted(RequestLine) + QLatin1Char(' ') + Status + QLatin1Char(' ') +
        QString::number(Length) + QLatin1Char(' ') + quoted(Referrer) + QLatin1Char(' ') + quoted(UserAgent));
}
