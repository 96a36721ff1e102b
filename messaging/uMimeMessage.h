// The outgoing mail object: sender, recipients, subject, body and parts, written out as one whole
// RFC 5322 message (CRLF line ends, UTF-8 text as quoted-printable, RFC 2047 words for header text
// beyond ASCII, base64 attachments typed by their content) that the SMTP client uploads.
#pragma once

#include "uMailAddress.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

// One part of a multipart message: a text, or a file's bytes.
struct TMimePart {
    QString ContentType; // "text/plain", "text/html", or a file's type
    QString Text;        // text parts
    QByteArray Data;     // attachments
    QString FileName;    // attachments: the name the recipient sees
    bool IsAttachment = false;
};

class TMimeMessage {
public:
    TMailAddress From;
    QList<TMailAddress> Recipients; // "To"
    QList<TMailAddress> CCList;
    // Only in the envelope, never in the headers.
    QList<TMailAddress> BccList;
    QList<TMailAddress> ReplyTo;
    QString Subject;
    // The type of the whole message: a "multipart/..." type writes MessageParts (or Body as the one
    // text part when there are none); any other type writes Body as the only part, in UTF-8.
    QString ContentType = QStringLiteral("text/plain");
    QString Body;
    std::vector<TMimePart> MessageParts;
    // Further header lines, in order (name, value), such as "X-Mailer".
    std::vector<std::pair<QByteArray, QString>> ExtraHeaders;
    // Left unset, the time and a new id are taken when the message is written.
    QDateTime Date;
    QString MsgId;

    void AddTextPart(const QString& aText, const QString& aContentType);
    // Reads the file now, typed by its content and name; raises when it cannot be read.
    void AddAttachment(const QString& aFileName);

    // The whole message. Raises when the sender or a recipient is not a usable address, or when an
    // extra header would break the header block.
    QByteArray Render() const;
    // The envelope recipients: To, CC and BCC addresses, each once, in this order.
    QStringList EnvelopeRecipients() const;
    // The To list as people read it ("Ann <ann@example.com>, bob@example.com").
    QString RecipientsText() const;
};

// Helpers of the writer, open for tests.
// RFC 5322 date-time with English names and the zone offset, e.g. "Tue, 14 May 2024 09:05:00 +0200".
QByteArray MailDateText(const QDateTime& aDateTime);
// Quoted-printable of the UTF-8 text with every line break as CRLF and lines of at most 76.
QByteArray QuotedPrintable(const QString& aText);
