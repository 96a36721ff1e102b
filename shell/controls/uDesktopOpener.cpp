#include "uDesktopOpener.h"

#include "uLogger.h"
#include "uProcessLaunch.h"

#include <QDesktopServices>

TDesktopOpener::TDesktopOpener(QString aLauncher)
    : fLauncher(std::move(aLauncher)) {
    for (const QString& scheme : kSchemes) {
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
}

TDesktopOpener::~TDesktopOpener() {
    for (const QString& scheme : kSchemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

void TDesktopOpener::Open(const QUrl& aUrl) {
    // An encoded address begins with its scheme, never with "-": it cannot pass for an option.
    if (ExecuteCommandAndGetProcessHandle(fLauncher, {QString::fromLatin1(aUrl.toEncoded())}, true) > 0) {
        return;
    }
    // No launcher on this desktop: Qt knows others (the browser named in BROWSER, say).
    Logger().Warning(
        QStringLiteral("%1 could not be started to open %2; the desktop's default is used")
            .arg(fLauncher, aUrl.scheme() == QLatin1String("file") ? aUrl.fileName() : aUrl.scheme()));
    const QString scheme = aUrl.scheme();
    QDesktopServices::unsetUrlHandler(scheme);
    QDesktopServices::openUrl(aUrl);
    QDesktopServices::setUrlHandler(scheme, this, "Open");
}
