/*
 * Holds one proxy's settings behind the object's critical section, and every accessor takes that
 * lock for a single field. Load reads one settings value and passes it to FromText, which parses
 * name=value lines and unprotects the password. Save protects the password and writes ToText's
 * lines back. Load and Save call FromText and ToText while already holding the lock, which those
 * take again, so the lock is entered nested.
 */
#include "uProxySettings.h"

#include "uDataProtection.h"
#include "uExceptions.h"
#include "uLogger.h"
#include "uNameValueList.h"
#include "uObjectsStorage.h"
#include "uTextUtils.h"

#include <QSettings>
#include <QStringList>

namespace {

// Flags are written as "True" or "False".
QString BoolText(bool aValue) {
    return aValue ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

TProxySettings::TProxySettings()
    : TThreadSafeObject(QStringLiteral("TProxySettings")) {}

// Takes the password already in its stored form; the other fields are read from the object under
// the lock.
QString TProxySettings::ToText(const QString& aStoredPassword) const {
    const TVLock lock(CriticalSection());
    return JoinTextLines(
        {QStringLiteral("enabled=") + BoolText(fEnabled), QStringLiteral("host=") + fHost,
         QStringLiteral("port=") + QString::number(fPort), QStringLiteral("username=") + fUsername,
         QStringLiteral("password=") + aStoredPassword, QStringLiteral("socks=") + BoolText(fIsSOCKS),
         QStringLiteral("socks_version=") + fSOCKSVersion});
}

void TProxySettings::FromText(const QString& aText) {
    const TNameValueList lines(SplitTextLines(aText));
    // Unprotected before FromText takes its own lock, although the lock is already held when Load
    // is the caller.
    const QString password = UnprotectString(lines.Values(QStringLiteral("password")));
    const TVLock lock(CriticalSection());
    // Every field is assigned, so a value missing from the text does not keep that field's
    // previous value.
    fEnabled = StoreStrToBool(lines.Values(QStringLiteral("enabled")), false);
    fHost = lines.Values(QStringLiteral("host"));
    fPort = StoreStrToInt(lines.Values(QStringLiteral("port")), 0);
    fUsername = lines.Values(QStringLiteral("username"));
    fPassword = password;
    fIsSOCKS = StoreStrToBool(lines.Values(QStringLiteral("socks")), false);
    fSOCKSVersion = lines.Values(QStringLiteral("socks_version"));
}

void TProxySettings::Load(QSettings& aRegistry) {
    const TVLock lock(CriticalSection());
    // A missing value returns before FromText, so the fields keep their present values, such as
    // "v4" as the SOCKS version of a new object.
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
    // ToText gets only the protected form, so the clear-text field never reaches the settings.
    aRegistry.setValue(kValueName, ToText(storedPassword));
}

// Each accessor locks on its own, so reading Host and then Port can see values from two different
// FromText or setter calls.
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

// The clear-text password, as FromText unprotected it or SetPassword gave it; only Save protects
// it.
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
