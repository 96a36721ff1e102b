// Per-user protection of stored secrets (proxy and e-mail account passwords): an authenticated
// secret box under a random key that only this user can read, kept beside the program's settings.
#pragma once

#include <QString>

// The stored form of a protected value starts with this marker; the rest is Base64 of nonce and box.
inline const QString kProtectedPrefix = QStringLiteral("qvprot1:");

// Returns the protected text form of aPlain; an empty value stays empty. Creates the key file on
// first use. Raises an Exception when the key cannot be read or created.
QString ProtectString(const QString& aPlain);

// Returns the plain text of a protected value. A value that does not unprotect (not marked, broken,
// made under another key) is returned as it is: older stores hold plain text.
QString UnprotectString(const QString& aText);

// The key file of the current user ($XDG_CONFIG_HOME/TolvexSolutions/quorvane.key by default).
QString DataProtectionKeyPath();
