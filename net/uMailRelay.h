// Mail sent without the user's own accounts: a form POST to the maker's mail relay, which sends it
// from a sender account of the maker and answers with an XML root carrying status and msg. The
// writers (new-result notices, test mails, mailed results, error reports, the scripts' EmailMe)
// fill a TRelayMail and send it with SendRelayMail.
#pragma once

#include <QByteArray>
#include <QString>

class TSettings;
class TUser;

// What the relay needs from the settings.
struct TRelaySettings {
    // "host", "host:port", either after "http://" or "https://"; plain http when no scheme is given.
    QString Host;
    // The relay's key; a secret, never logged.
    QString Auth;
    QString SenderAccount;
    // The error report's sender and recipient.
    QString ErrorReportSenderAccount;
    QString SupportRecipient;
};

TRelaySettings RelaySettingsOf(const TSettings& aSettings);

inline const QString cRelayPath = QStringLiteral("send_mail.php");
inline const QString cRelaySenderName = QStringLiteral("Quorvane");
inline const QString cRelayContentPlainText = QStringLiteral("Content-type: text/plain; charset=utf-8");
inline const QString cRelayContentHtml = QStringLiteral("Content-type: text/html; charset=utf-8");

// One mail through the relay: the form fields that differ between writers.
struct TRelayMail {
    // The sender account (also inside "from"); empty takes the settings' sender account.
    QString Account;
    // The display name in "from".
    QString SenderName = cRelaySenderName;
    // One address or several, as the relay takes them; a mobile network's e-mail-to-SMS address for SMS.
    QString To;
    QString Subject;
    // One of the content lines above, or empty to leave the field out.
    QString Content;
    // False sends the message text itself (field messageBase64Encoded "no") instead of its Base64 form.
    bool MessageBase64Encoded = true;
    // True adds the field isPlainTextOnly "yes".
    bool IsPlainTextOnly = false;
    QString Message;
};

// The form body: auth, account, to, subject, content, from, messageBase64Encoded, isPlainTextOnly,
// message, in this order, the optional ones only when used. Every value is percent-encoded from
// its UTF-8 bytes, so no value can add or change a field; the Base64 form of the message is made
// from its UTF-8 bytes, the charset that the content line declares.
QByteArray RelayRequestBody(const TRelaySettings& aRelay, const TRelayMail& aMail);

// Posts aBody as a form to aPath (no leading slash) on aServer (see TRelaySettings::Host) and
// returns the whole reply. Raises "Unable to initialize Wininet", "Unable to connect to server" or
// "Unable to open POST request" by the stage that failed, and "Invalid HTTP response code: ",
// the code and ". Expected 200." for any other status. Never retries.
QString PostParams(const QString& aServer, const QString& aPath, const QByteArray& aBody);

// Returns when the reply's root has status "ok"; else raises "Send email failed. " with the
// status and the relay's msg on lines of their own. A reply that is not XML raises the parser's error.
void ValidateSendEmailResponse(const QString& aResponse);

// Posts the mail to the relay and checks the reply.
void SendRelayMail(const TRelaySettings& aRelay, const TRelayMail& aMail);

// A plain-text mail to the user's own e-mail address; errors reach the caller.
void EmailMe(const TRelaySettings& aRelay, const TUser& aUser, const QString& aSubject,
             const QString& aMessage);
