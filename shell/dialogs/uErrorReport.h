// The error report mail that the error window sends to the maker through the mail relay: its HTML
// body, its relay form fields, and the two program-wide names it carries (the subject suffix and
// the header line), which the program body sets at start and clears at exit.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// "Quorvane12.61" and "<p>Application: Quorvane - 12.61</p>" for this build.
QString DefaultErrorReportSubjectSuffix();
QString DefaultErrorReportHeader();

void SetErrorReportNames(const QString& aSubjectSuffix, const QString& aHeader);
void ClearErrorReportNames();
QString ErrorReportSubjectSuffix();
QString ErrorReportHeader();

// The mail's HTML: the header, the custom note and the report (CR LF as "<br/>"), HTML-escaped.
QString ErrorReportHtml(const QString& aHeader, const QString& aNote, const QString& aReport);

// The relay settings the report is sent with.
struct TErrorReportRelay {
    QString Auth;             // the relay's auth value
    QString SenderAccount;    // the error report's sender account
    QString SupportRecipient; // where reports go
};

// The relay request's form body: auth, account, to, subject, content, from, message, each value
// URL-encoded; the message is the HTML's UTF-8 bytes in Base64.
QByteArray ErrorReportRelayBody(const TErrorReportRelay& aRelay, const QString& aSubjectSuffix,
                                const QString& aHtml);

// Sends a report with the user's note; raises with the reason when it was not sent.
using TSendErrorReport = std::function<void(const QString& aNote, const QString& aDebugInfo)>;
// Posts a relay form body to the relay's "send_mail.php" and checks its reply; raises when the
// relay did not accept it.
using TPostToMailRelay = std::function<void(const QByteArray& aBody)>;

// The sender the error windows use: the mail built from the current names and aRelay, posted
// through aPost; none without aPost.
TSendErrorReport MakeErrorReportSender(const TErrorReportRelay& aRelay, TPostToMailRelay aPost);
