/*
 * Shows an HTML message in a web view that runs no script and fetches nothing but the page itself.
 * Load writes the HTML as UTF-8 to htmlPreview.html in the data folder through QSaveFile, then
 * points the view at that file. Execute runs the modal loop only when that write worked. The view
 * uses a page on a profile of its own, whose request interceptor blocks every URL except that file
 * and data: URLs.
 */
#include "fPreviewHtml.h"

#include "uUiHooks.h"

#include <QDir>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// Lets through only the preview page itself: remote pictures, style sheets and frames of the
// message are not fetched, so opening a preview tells no server that the message was looked at.
class TPreviewRequestBlocker : public QWebEngineUrlRequestInterceptor {
public:
    TPreviewRequestBlocker(QString aAllowed, QObject* aParent)
        : QWebEngineUrlRequestInterceptor(aParent)
        , fAllowed(std::move(aAllowed)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& aInfo) override {
        const QUrl url = aInfo.requestUrl();
        // Both paths go through cleanPath, so "a/./htmlPreview.html" matches "a/htmlPreview.html";
        // http pictures or another local file are blocked, inline data: images pass.
        if (!(url.isLocalFile() && QDir::cleanPath(url.toLocalFile()) == fAllowed) &&
            url.scheme() != QStringLiteral("data")) {
            aInfo.block(true);
        }
    }

private:
    QString fAllowed;
};

} // namespace

TformPreviewHtml::TformPreviewHtml(QWidget* aParent, QString aDataFolder)
    : QDialog(aParent)
    , fDataFolder(std::move(aDataFolder)) {
    setObjectName(QStringLiteral("formPreviewHtml"));
    setWindowTitle(QStringLiteral("Preview e-mail"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A profile of its own, kept in memory, so the blocker and settings touch no other page.
    auto* profile = new QWebEngineProfile(this);
    profile->setUrlRequestInterceptor(
        new TPreviewRequestBlocker(QDir::cleanPath(PreviewFileName()), profile));
    fPage = new QWebEnginePage(profile, this);
    QWebEngineSettings* settings = fPage->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // Images stay on, but only data: and the page's own file get past the blocker.
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    WebBrowser = new QWebEngineView(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->setPage(fPage);
    layout->addWidget(WebBrowser);
    resize(633, 456);
}

TformPreviewHtml::~TformPreviewHtml() {
    // The view goes first since it shows fPage; both are deleted here, ahead of Qt's deletion of
    // children, which includes the profile.
    delete WebBrowser;
    delete fPage;
}

QString TformPreviewHtml::PreviewFileName() const {
    return QDir(fDataFolder).filePath(QStringLiteral("htmlPreview.html"));
}

bool TformPreviewHtml::Load(const QString& aHTML) {
    QSaveFile file(PreviewFileName());
    // QSaveFile replaces the target only on commit, so a failed open, write or commit leaves the
    // earlier preview file as it was and nothing is loaded.
    if (!file.open(QIODevice::WriteOnly) || file.write(aHTML.toUtf8()) < 0 || !file.commit()) {
        UiHooks().ShowError(QStringLiteral("Could not write the file ") + PreviewFileName() +
                            QStringLiteral(": ") + file.errorString());
        return false;
    }
    // Loading is asynchronous; Load returns before the page is drawn.
    WebBrowser->load(QUrl::fromLocalFile(PreviewFileName()));
    return true;
}

void TformPreviewHtml::Execute(const QString& aHTML) {
    if (Load(aHTML)) {
        exec();
    }
}
