// The program's libcurl handles open their connections close-on-exec: a connection kept for the
// next request is never handed to a program started meanwhile (the desktop's browser, a helper).
#include "HttpTestPeers.h"
#include "uCurl.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

size_t Discard(char*, size_t aSize, size_t aCount, void*) {
    return aSize * aCount;
}

} // namespace

TEST(CurlConnections, AConnectionKeptForTheNextRequestIsClosedAtExec) {
    TLocalHttpServer server;
    server.Server().Get("/page", [](const httplib::Request&, httplib::Response& aResponse) {
        aResponse.set_content("page", "text/plain");
    });
    server.Start();
    const QByteArray url = server.Url(QStringLiteral("/page")).toUtf8();
    struct TCase {
        const char* Name;
        bool BaseOptionsAfterReset; // as the direct client takes a handle over
    };
    const TCase cases[] = {
        {"a new handle (the mail client's)", false},
        {"a handle reset and given the base options", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCurlEasy handle = NewCurlEasy();
        CURL* curl = handle.get();
        if (c.BaseOptionsAfterReset) {
            curl_easy_reset(curl);
            ApplyCurlBaseOptions(curl);
        }
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
        ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
        curl_socket_t socket = CURL_SOCKET_BAD;
        ASSERT_EQ(curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket), CURLE_OK);
        ASSERT_NE(socket, CURL_SOCKET_BAD) << "no connection was kept";
        const int flags = ::fcntl(socket, F_GETFD);
        ASSERT_GE(flags, 0);
        EXPECT_NE(flags & FD_CLOEXEC, 0);
    }
}
