#include "uInstallerLauncher.h"

#include "uDesktopOpener.h"

#include <QUrl>

bool TDesktopInstallerLauncher::Launch(const QString& aFileName) {
    // Not QDesktopServices::openUrl: it answers true once the program's own opener took the file,
    // even when nothing could be started to open it.
    return OpenOnDesktop(QUrl::fromLocalFile(aFileName));
}
