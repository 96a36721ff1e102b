// The HTML preview of a message: the page is written to the data folder and shown, but a remote
// picture, style sheet, frame or script of the message reaches no server, and its script does not run.
#include "GuiTestSupport.h"
#include "HttpTestPeers.h"
#include "MailTestSupport.h"
#include "TestSupport.h"
#include "fPreviewHtml.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <atomic>
#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
}

TEST(PreviewHtmlBrowser, ShowsTheMessageWithoutAnyRequestOrScript) {
    std::atomic<int> requests{0};
    TLocalHttpServer server;
    server.Server().Get(".*", [&](const httplib::Request&, httplib::Response& aResponse) {
        ++requests;
        aResponse.set_content("x", "text/plain");
    });
    server.Start();
    const QString html =
        QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\"><title>Preview</title></head><body>"
                       "<p id=\"text\">Hello from the message</p>"
                       "<img src=\"%2\"><iframe src=\"%3\"></iframe>"
                       "<script>document.title = 'script ran'; new Image().src = '%4'; fetch('%4');</script>"
                       "<script src=\"%5\"></script></body></html>")
            .arg(server.Url(QStringLiteral("/style.css")), server.Url(QStringLiteral("/picture.png")),
                 server.Url(QStringLiteral("/frame.html")), server.Url(QStringLiteral("/beacon")),
                 server.Url(QStringLiteral("/remote.js")));
    QTemporaryDir dataFolder;
    TformPreviewHtml window(nullptr, dataFolder.path());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Preview e-mail"));
    QSignalSpy loaded(window.WebBrowser, &QWebEngineView::loadFinished);
    ASSERT_TRUE(window.Load(html));
    window.show();
    ASSERT_TRUE(loaded.wait(30000));
    // Give late sub-resources their chance to go out.
    QSignalSpy never(window.WebBrowser, &QWebEngineView::loadStarted);
    never.wait(1500);
    EXPECT_EQ(requests.load(), 0);
    EXPECT_EQ(window.WebBrowser->url(),
              QUrl::fromLocalFile(dataFolder.filePath(QStringLiteral("htmlPreview.html"))));
    EXPECT_EQ(window.WebBrowser->title(), QStringLiteral("Preview"));
    QFile file(window.PreviewFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), html);
    // The text of the message is shown.
    QString text;
    window.WebBrowser->page()->toPlainText([&text](const QString& aText) { text = aText; });
    ASSERT_TRUE(WaitFor([&] { return !text.isEmpty(); }, 10s));
    EXPECT_TRUE(text.contains(QStringLiteral("Hello from the message")));
    SaveScreenshot(window, QStringLiteral("preview-html"));
}
