#include "uInstallerLauncher.h"

#include <QDesktopServices>
#include <QUrl>

bool TDesktopInstallerLauncher::Launch(const QString& aFileName) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(aFileName));
}
