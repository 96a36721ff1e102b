// The single global proxy of older versions, kept as one "ProxySettings" settings value, and its
// one-time move into the proxy list.
#pragma once

#include "uVCriticalSection.h"

#include <QString>

class QSettings;

class TProxySettings : public TThreadSafeObject {
public:
    // The settings value that holds the name=value lines.
    static inline const QString kValueName = QStringLiteral("ProxySettings");

    TProxySettings();

    // Reads the "ProxySettings" value; a missing value leaves every field as it is.
    void Load(QSettings& aRegistry);
    // Writes the "ProxySettings" value with the password protected. When the password cannot be
    // protected the error is logged and the stored value is left unchanged.
    void Save(QSettings& aRegistry);

    // The value's text: "enabled=", "host=", "port=", "username=", "password=", "socks=" and
    // "socks_version=" lines, each ending in CR LF, the password as aStoredPassword gives it.
    QString ToText(const QString& aStoredPassword) const;
    // Takes every field from such a text; unreadable numbers and flags become 0 and false. The stored
    // password is unprotected (a value that does not unprotect is taken as plain text).
    void FromText(const QString& aText);

    bool Enabled() const;
    void SetEnabled(bool aValue);
    QString Host() const;
    void SetHost(const QString& aValue);
    qint32 Port() const;
    void SetPort(qint32 aValue);
    QString Username() const;
    void SetUsername(const QString& aValue);
    QString Password() const;
    void SetPassword(const QString& aValue);
    bool IsSOCKS() const;
    void SetIsSOCKS(bool aValue);
    QString SOCKSVersion() const;
    void SetSOCKSVersion(const QString& aValue);

private:
    bool fEnabled = false;
    QString fHost;
    qint32 fPort = 0;
    QString fUsername;
    QString fPassword;
    bool fIsSOCKS = false;
    QString fSOCKSVersion = QStringLiteral("v4");
};
