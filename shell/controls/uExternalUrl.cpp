/*
 * Checks an address before the desktop gets it: trimmed and parsed strictly, it must be valid and
 * be http or https with a host, or mailto when the caller allows it.
 */
#include "uExternalUrl.h"

#include "uLogger.h"

#include <QDesktopServices>
#include <QUrl>

bool OpenExternalUrl(const QString& aURL, bool aAllowMail) {
    const QUrl url(aURL.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool web =
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
    const bool mail = aAllowMail && scheme == QLatin1String("mailto");
    if (!url.isValid() || (!web && !mail)) {
        Logger().Warning(QStringLiteral("Not opening an address that is not a web address: ") + aURL);
        return false;
    }
    return QDesktopServices::openUrl(url);
}
