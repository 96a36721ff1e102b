#include "uProxySettings.h"

#include "uDataProtection.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uProxy.h"
#include "uProxyContainer.h"
#include "uTextUtils.h"

#include <QSettings>
#include <QStringList>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString BoolText(bool aValue) {
    return aValue ? QStringLiteral("True") : QStringLiteral("False");
}

// The value of the first "name=value" line whose name matches, ignoring case; empty when none.
QString LineValue(const QStringList& aLines, const QString& aName) {
    for (const QString& line : aLines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0 && line.left(equals).compare(aName, Qt::CaseInsensitive) == 0) {
            return line.mid(equals + 1);
        }
    }
    return QString();
}

} // namespace

TProxySettings::TProxySettings()
    : TThreadSafeObject(QStringLiteral("TProxySettings")) {}

QString TProxySettings::ToText(const QString& aStoredPassword) const {
    const TVLock lock(CriticalSection());
    return QStringLiteral("enabled=") + BoolText(fEnabled) + kCrLf + QStringLiteral("host=") + fHost + kCrLf +
           QStringLiteral("port=") + QString::number(fPort) + kCrLf + QStringLiteral("username=") +
           fUsername + kCrLf + QStringLiteral("password=") + aStoredPassword + kCrLf +
           QStringLiteral("socks=") + BoolText(fIsSOCKS) + kCrLf + QStringLiteral("socks_version=") +
           fSOCKSVersion + kCrLf;
}

void TProxySettings::FromText(const QString& aText) {
    const QStringList lines = SplitTextLines(aText);
    const QString password = UnprotectString(LineValue(lines, QStringLiteral("password")));
    const TVLock lock(CriticalSection());
    fEnabled = StoreStrToBool(LineValue(lines, QStringLiteral("enabled")), false);
    fHost = LineValue(lines, QStringLiteral("host"));
    fPort = StoreStrToInt(LineValue(lines, QStringLiteral("port")), 0);
    fUsername = LineValue(lines, QStringLiteral("username"));
    fPassword = password;
    fIsSOCKS = StoreStrToBool(LineValue(lines, QStringLiteral("socks")), false);
    fSOCKSVersion = LineValue(lines, QStringLiteral("socks_version"));
}

void TProxySettings::Load(QSettings& aRegistry) {
    const TVLock lock(CriticalSection());
    if (!aRegistry.contains(kValueName)) {
        return;
    }
    FromText(aRegistry.value(kValueName).toString());
}

void TProxySettings::Save(QSettings& aRegistry) {
    const TVLock lock(CriticalSection());
    QString storedPassword;
    try {
        storedPassword = ProtectString(fPassword);
    } catch (const Exception& e) {
        // Never in clear text; what is stored stays as it was.
        Logger().Error(
            QStringLiteral("The proxy settings were not saved: the password could not be protected. ") +
            e.Message());
        return;
    }
    aRegistry.setValue(kValueName, ToText(storedPassword));
}

bool TProxySettings::Enabled() const {
    const TVLock lock(CriticalSection());
    return fEnabled;
}

void TProxySettings::SetEnabled(bool aValue) {
    const TVLock lock(CriticalSection());
    fEnabled = aValue;
}

QString TProxySettings::Host() const {
    const TVLock lock(CriticalSection());
    return fHost;
}

void TProxySettings::SetHost(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fHost = aValue;
}

qint32 TProxySettings::Port() const {
    const TVLock lock(CriticalSection());
    return fPort;
}

void TProxySettings::SetPort(qint32 aValue) {
    const TVLock lock(CriticalSection());
    fPort = aValue;
}

QString TProxySettings::Username() const {
    const TVLock lock(CriticalSection());
    return fUsername;
}

void TProxySettings::SetUsername(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fUsername = aValue;
}

QString TProxySettings::Password() const {
    const TVLock lock(CriticalSection());
    return fPassword;
}

void TProxySettings::SetPassword(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fPassword = aValue;
}

bool TProxySettings::IsSOCKS() const {
    const TVLock lock(CriticalSection());
    return fIsSOCKS;
}

void TProxySettings::SetIsSOCKS(bool aValue) {
    const TVLock lock(CriticalSection());
    fIsSOCKS = aValue;
}

QString TProxySettings::SOCKSVersion() const {
    const TVLock lock(CriticalSection());
    return fSOCKSVersion;
}

void TProxySettings::SetSOCKSVersion(const QString& aValue) {
    const TVLock lock(CriticalSection());
    fSOCKSVersion = aValue;
}

std::shared_ptr<TProxy> ProxyFromOldSettings(const TProxySettings& aSettings,
                                             const TProxyContainer& aContainer) {
    if (!aSettings.Enabled()) {
        return nullptr;
    }
    const QString host = aSettings.Host().trimmed();
    if (aContainer.FindByHost(host)) {
        return nullptr;
    }
    auto proxy = std::make_shared<TProxy>();
    proxy->SetIsEnabled(true);
    if (aSettings.IsSOCKS()) {
        // The version text is compared exactly: only "v5" means SOCKS 5.
        proxy->SetProxyType(aSettings.SOCKSVersion() == QStringLiteral("v5") ? ptSocks5 : ptSocks4);
    } else {
        proxy->SetProxyType(ptHttp);
    }
    proxy->SetHost(host);
    proxy->SetPort(aSettings.Port());
    const QString username = aSettings.Username().trimmed();
    if (!username.isEmpty()) {
        proxy->SetIsAuthEnabled(true);
        proxy->SetAuthUsername(username);
        proxy->SetAuthPassword(aSettings.Password().trimmed());
    }
    return proxy;
}

std::shared_ptr<TProxy> MigrateProxySettings(TProxySettings& aSettings, TProxyContainer& aContainer,
                                             TObjectsStorage& aDB,
                                             const std::function<void()>& aSaveSettings) {
    auto proxy = ProxyFromOldSettings(aSettings, aContainer);
    if (!proxy) {
        return nullptr;
    }
    aContainer.Add(proxy);
    aContainer.Save(aDB, true);
    aSettings.SetEnabled(false);
    if (aSaveSettings) {
        aSaveSettings();
    }
    return proxy;
}
