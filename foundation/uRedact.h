// One place that masks secrets in anything logged or shown: password-like query and form values,
// the credentials of proxy URLs and the SMTP AUTH exchange.
#pragma once

#include <QString>

inline const QString kRedacted = QStringLiteral("****");

// Masks the values of the keys pass, password, passwd, pwd, proxyPassword and auth (any case) in
// query strings and form bodies, and the password of "scheme://user:password@host" forms.
QString RedactSecrets(const QString& aText);

// Masks the argument of an SMTP AUTH command ("AUTH PLAIN <b64>" becomes "AUTH PLAIN ****").
// aAfterChallenge: the line answers a "334" challenge of the server, so all of it is masked.
QString RedactSmtpLine(const QString& aLine, bool aAfterChallenge);
