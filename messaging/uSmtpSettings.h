// The TLS modes of an SMTP account and the predefined server settings the account editor offers.
#pragma once

#include <QString>
#include <vector>

// No TLS, implicit TLS (the connection starts with TLS), STARTTLS required, STARTTLS when the
// server offers it. Stored as 0 to 3.
enum TTlsType : int { tlstNoTls = 0, tlstImplicitTLS = 1, tlstRequireTls = 2, tlstExplicitTls = 3 };

struct TSmtpSettings {
    QString Host;
    int Port = 0;
    bool UseSsl = false;
    TTlsType TlsType = tlstExplicitTls;
};

struct TPredefinedSmtpSettings {
    QString Name; // as the editor lists it
    TSmtpSettings Settings;
};

// "GMail", "Yahoo" and "Hotmail", in this order: port 587, SSL on, STARTTLS.
const std::vector<TPredefinedSmtpSettings>& PredefinedSmtpSettings();
// The host of the "Hotmail" row; its errors get an explanation of the service's own limits.
QString HotmailSmtpHost();
