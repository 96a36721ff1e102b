#include "uDesktopOpener.h"

#include "uLogger.h"
#include "uProcessLaunch.h"

#include <QDesktopServices>

namespace {
// The opener whose handlers are set: the last one made, as QDesktopServices keeps the last handler.
TDesktopOpener* gCurrentOpener = nullptr;
} // namespace

TDesktopOpener::TDesktopOpener(QString aLauncher)
    : fLauncher(std::move(aLauncher)) {
    for (const QString& scheme : kSchemes) {
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    gCurrentOpener = this;
}

TDesktopOpener::~TDesktopOpener() {
    for (const QString& scheme : kSchemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    if (gCurrentOpener == this) {
        gCurrentOpener = nullptr;
    }
}

bool TDesktopOpener::Start(const QUrl& aUrl) {
    // An encoded address begins with its scheme, never with "-": it cannot pass for an option.
    if (ExecuteCommandAndGetProcessHandle(fLauncher, {QString::fromLatin1(aUrl.toEncoded())}, true) > 0) {
        return true;
    }
    // No launcher on this desktop: Qt knows others (the browser named in BROWSER, say). This opener
    // steps aside meanwhile, or Qt would hand the address back to it and answer true.
    const QString what = aUrl.scheme() == QLatin1String("file") ? aUrl.fileName() : aUrl.scheme();
    Logger().Warning(QStringLiteral("%1 could not be started to open %2; the desktop's default is used")
                         .arg(fLauncher, what));
    const QString scheme = aUrl.scheme();
    const bool ours = kSchemes.contains(scheme);
    if (ours) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
    const bool opened = QDesktopServices::openUrl(aUrl);
    if (ours) {
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    if (!opened) {
        Logger().Warning(QStringLiteral("Nothing could be started to open ") + what);
    }
    return opened;
}

void TDesktopOpener::Open(const QUrl& aUrl) {
    Start(aUrl);
}

bool OpenOnDesktop(const QUrl& aUrl) {
    return gCurrentOpener != nullptr ? gCurrentOpener->Start(aUrl) : QDesktopServices::openUrl(aUrl);
}
