// A direct page load in a browser page, for the tests of what the preview's browser may load.
#pragma once

#include "HttpTestPeers.h"
#include "TestSupport.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

// Loads aUrl in aPage and waits for the end of that load; whether it loaded. The end of a load the
// page had begun before (the blank page a refusing preview shows) does not count.
inline bool LoadAndWait(QWebEnginePage& aPage, const QString& aUrl) {
    const QUrl url(aUrl);
    std::optional<bool> loaded;
    const QMetaObject::Connection connection =
        QObject::connect(&aPage, &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& aInfo) {
            if (aInfo.url() == url && aInfo.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
                loaded = aInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
            }
        });
    aPage.load(url);
    const bool ended = WaitFor([&] { return loaded.has_value(); }, std::chrono::seconds(60));
    QObject::disconnect(connection);
    if (!ended) {
        ADD_FAILURE() << "no end of the load of " << aUrl.toStdString();
        return false;
    }
    return *loaded;
}

// Starts aServer as a site of ad pages (/ad/<n>.html, "A red bike"), each request that reaches it
// counted in aRequests.
inline void ServeAdPages(TLocalHttpServer& aServer, std::atomic<int>& aRequests) {
    aServer.Server().Get(
        R"(/ad/(\d+)\.html)", [&aRequests](const httplib::Request&, httplib::Response& aResponse) {
            ++aRequests;
            aResponse.set_content("<html><body><p>A red bike</p></body></html>", "text/html; charset=utf-8");
        });
    aServer.Start();
}
