/*
 * Keeps the predefined server rows in one function-local static, built on the first call, and
 * takes the Hotmail host from the table by position.
 */
#include "uSmtpSettings.h"

const std::vector<TPredefinedSmtpSettings>& PredefinedSmtpSettings() {
    static const std::vector<TPredefinedSmtpSettings> rows = {
        {QStringLiteral("GMail"), {QStringLiteral("smtp.gmail.com"), 587, true, tlstExplicitTls}},
        {QStringLiteral("Yahoo"), {QStringLiteral("smtp.mail.yahoo.com"), 587, true, tlstExplicitTls}},
        {QStringLiteral("Hotmail"), {QStringLiteral("smtp-mail.outlook.com"), 587, true, tlstExplicitTls}},
    };
    return rows;
}

QString HotmailSmtpHost() {
    // Index 2 ties this to row order: reordering the table changes which host gets the Hotmail
    // explanation.
    return PredefinedSmtpSettings().at(2).Settings.Host;
}
