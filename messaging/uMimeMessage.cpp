/*
 * Writes a TMimeMessage as one RFC 5322 byte string. Render builds the header block through
 * Header, which folds each line with FoldLine. It then appends either one quoted-printable text
 * part or, for multipart types, each part from PartBytes between boundary lines. Addresses pass
 * CheckMailAddress and extra header names pass CheckHeaderName before they are written, so a bad
 * value raises instead of producing a broken message. Attachments are read whole into memory when
 * they are added, not when the message is rendered.
 */
#include "uMimeMessage.h"

#include "uExceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QUuid>

namespace {
// Base64 and quoted-printable body lines stay within 76 characters.
constexpr int kMaxEncodedLine = 76;
const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// Lines of a header are kept within 78 characters where a blank allows it (a mail line may never
// pass 998): a long line is broken before a blank, which the reader's unfolding removes again, so
// the value reads back unchanged. Never right after the name, nor where a line would hold blanks only.
constexpr qsizetype kMaxHeaderLine = 78;

bool IsBlank(char aChar) {
    return aChar == ' ' || aChar == '\t';
}

// Splits aLine before blanks so each piece stays within kMaxHeaderLine where it can. aFirstBreak
// is the smallest offset allowed for the first break, which keeps the header name and its ": "
// together. The blank stays at the start of the next piece as folding white space. Trailing blanks
// and leading blanks are never break points, so no piece is blank only. When no blank qualifies,
// the rest stays long.
QByteArray FoldLine(const QByteArray& aLine, qsizetype aFirstBreak) {
    qsizetype lastNonBlank = aLine.size() - 1;
    while (lastNonBlank >= 0 && IsBlank(aLine.at(lastNonBlank))) {
        --lastNonBlank;
    }
    QByteArray result;
    qsizetype start = 0; // of the line being built
    qsizetype earliest = aFirstBreak;
    while (aLine.size() - start > kMaxHeaderLine) {
        qsizetype at = -1;
        bool nonBlankBefore = false;
        for (qsizetype i = start; i < lastNonBlank; ++i) {
            if (!IsBlank(aLine.at(i))) {
                nonBlankBefore = true;
                continue;
            }
            if (!nonBlankBefore || i - start < earliest) {
                continue;
            }
            // With blanks at offsets 40, 70 and 90 from start, 70 is taken as the last within 78
            // and the scan stops at 90. With blanks only at 90 and 100, 90 is taken as the first
            // one past the limit.
            if (i - start <= kMaxHeaderLine || at < 0) {
                at = i; // the last blank within the limit, else the first one past it
            }
            if (i - start >= kMaxHeaderLine) {
                break;
            }
        }
        if (at < 0) {
            break;
        }
        result += aLine.mid(start, at - start) + kCrLf;
        start = at;
        // Each later piece opens with the blank it was broken at. Offset 0 is excluded so that
        // this blank is never chosen again and the loop always advances.
        earliest = 1;
    }
    return result + aLine.mid(start);
}

// Splits at LF so a value that already holds CRLF breaks, such as an address list, gets each line
// folded on its own. Only the first line carries the name, so only that line needs the name-length
// minimum.
QByteArray Header(const QByteArray& aName, const QByteArray& aValue) {
    // The value may be folded already (encoded words, address lists): each line on its own.
    const QList<QByteArray> lines = (aName + ": " + aValue).split('\n');
    QList<QByteArray> folded;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        folded << FoldLine(line, n == 0 ? aName.size() + 2 : 1);
    }
    return folded.join(kCrLf) + kCrLf;
}

// Checks each address before writing it, so one bad item raises for the whole header. Items are
// joined by a comma and a folded line.
QByteArray AddressListHeader(const QList<TMailAddress>& aAddresses) {
    QList<QByteArray> items;
    for (const TMailAddress& address : aAddresses) {
        CheckMailAddress(address.Address);
        items << address.HeaderText();
    }
    return items.join(",\r\n ");
}

// Base64 in lines of 76 characters joined by CRLF.
QByteArray Base64Lines(const QByteArray& aData) {
    const QByteArray encoded = aData.toBase64();
    QByteArray result;
    result.reserve(encoded.size() + encoded.size() / kMaxEncodedLine * 2);
    for (qsizetype i = 0; i < encoded.size(); i += kMaxEncodedLine) {
        if (i > 0) {
            result += kCrLf;
        }
        result += encoded.mid(i, kMaxEncodedLine);
    }
    return result;
}

// Control characters, including tab and line breaks, and DEL count as non-ASCII here, so file
// names holding them take the RFC 2231 form.
bool IsAscii(const QString& aText) {
    for (const QChar c : aText) {
        if (c.unicode() > 0x7E || c.unicode() < 0x20) {
            return false;
        }
    }
    return true;
}

// A file name as a parameter: a quoted string when it is plain ASCII, else the RFC 2231 form.
QByteArray FileNameParameter(const QByteArray& aName, const QString& aFileName) {
    if (IsAscii(aFileName)) {
        QByteArray quoted;
        for (const char c : aFileName.toLatin1()) {
            if (c == '"' || c == '\\') {
                quoted += '\\';
            }
            quoted += c;
        }
        return aName + "=\"" + quoted + '"';
    }
    return aName + "*=UTF-8''" + aFileName.toUtf8().toPercentEncoding();
}

// Headers, the blank line and the encoded text; the line break before the next boundary belongs
// to the boundary, so the text arrives without one added.
QByteArray TextPart(const QString& aContentType, const QString& aText) {
    return Header("Content-Type", aContentType.toLatin1() + "; charset=\"utf-8\"") +
           Header("Content-Transfer-Encoding", "quoted-printable") + kCrLf + QuotedPrintable(aText);
}

QByteArray PartBytes(const TMimePart& aPart) {
    if (!aPart.IsAttachment) {
        return TextPart(aPart.ContentType, aPart.Text);
    }
    return Header("Content-Type",
                  aPart.ContentType.toLatin1() + "; " + FileNameParameter("name", aPart.FileName)) +
           Header("Content-Transfer-Encoding", "base64") +
           Header("Content-Disposition", "attachment; " + FileNameParameter("filename", aPart.FileName)) +
           kCrLf + Base64Lines(aPart.Data);
}

void CheckHeaderName(const QByteArray& aName) {
    for (const char c : aName) {
        // A plain char may be signed, so bytes of 0x80 and above are negative and fail the first
        // test. Either way, any byte outside printable ASCII raises, as do space and ':'.
        if (c <= 0x20 || c >= 0x7F || c == ':') {
            throw Exception(
                QStringLiteral("The mail header name \"%1\" is not valid.").arg(QString::fromUtf8(aName)));
        }
    }
}

QString MessageIdDomain(const QString& aAddress) {
    // Takes the text after the last '@'. With no '@', lastIndexOf gives -1 and the whole address
    // is used. An empty result falls back to localhost.
    const QString domain = aAddress.mid(aAddress.lastIndexOf(QLatin1Char('@')) + 1);
    return domain.isEmpty() ? QStringLiteral("localhost") : domain;
}
} // namespace

QByteArray MailDateText(const QDateTime& aDateTime) {
    const QLocale c = QLocale::c();
    // The offset is counted in minutes. For example, -330 becomes "-0530": the sign is written
    // first, and the hours and minutes come from the absolute value. The C locale above keeps day
    // and month names in English.
    const int offset = aDateTime.offsetFromUtc() / 60;
    const int absolute = std::abs(offset);
    return (c.toString(aDateTime, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) +
            (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
            QStringLiteral("%1%2")
                .arg(absolute / 60, 2, 10, QLatin1Char('0'))
                .arg(absolute % 60, 2, 10, QLatin1Char('0')))
        .toLatin1();
}

QByteArray QuotedPrintable(const QString& aText) {
    QString text = aText;
    // Normalises CRLF and lone CR to LF so that each break becomes exactly one CRLF below.
    // Replacing CRLF before CR keeps a pair from turning into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const char hex[] = "0123456789ABCDEF";
    QByteArray result;
    const QList<QByteArray> lines = text.toUtf8().split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray& line = lines.at(n);
        QByteArray out;
        int column = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line.at(i));
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // Blanks at a line's end would be lost in transport; "=" and everything beyond
            // printable ASCII is written as a hexadecimal pair.
            if ((byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last)) {
                piece = QByteArray(1, static_cast<char>(byte));
            } else {
                piece = QByteArray("=") + hex[byte >> 4] + hex[byte & 0x0F];
            }
            // A soft break ("=" at the end) keeps every line within 76 characters.
            if (column + piece.size() > kMaxEncodedLine - 1) {
                // The limit is 75 so that the "=" of a soft break still fits in 76. For example,
                // at column 74 a three-character "=C3" would reach 77, so it goes on the next
                // line.
                out += "=\r\n";
                column = 0;
            }
            out += piece;
            column += static_cast<int>(piece.size());
        }
        result += out;
        if (n + 1 < lines.size()) {
            result += kCrLf;
        }
    }
    return result;
}

void TMimeMessage::AddTextPart(const QString& aText, const QString& aContentType) {
    TMimePart part;
    part.ContentType = aContentType;
    part.Text = aText;
    MessageParts.push_back(std::move(part));
}

// Throws before anything is added, so a failed read leaves MessageParts unchanged.
void TMimeMessage::AddAttachment(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(
            QStringLiteral("The file \"%1\" could not be read: %2").arg(aFileName, file.errorString()));
    }
    TMimePart part;
    part.IsAttachment = true;
    part.Data = file.readAll();
    part.FileName = QFileInfo(aFileName).fileName();
    part.ContentType = QMimeDatabase().mimeTypeForFileNameAndData(aFileName, part.Data).name();
    MessageParts.push_back(std::move(part));
}

QByteArray TMimeMessage::Render() const {
    CheckMailAddress(From.Address);
    QByteArray head;
    head += Header("From", AddressListHeader({From}));
    if (!ReplyTo.isEmpty()) {
        head += Header("Reply-To", AddressListHeader(ReplyTo));
    }
    if (!Recipients.isEmpty()) {
        head += Header("To", AddressListHeader(Recipients));
    }
    if (!CCList.isEmpty()) {
        head += Header("Cc", AddressListHeader(CCList));
    }
    // BCC addresses get no header, but a bad one still raises here.
    for (const TMailAddress& address : BccList) {
        CheckMailAddress(address.Address);
    }
    head += Header("Subject", EncodeHeaderText(Subject));
    head += Header("Date", MailDateText(Date.isValid() ? Date : QDateTime::currentDateTime()));
    // A given MsgId is used as it stands, though still through EncodeHeaderText. Otherwise the id
    // is a UUID at the sender's domain.
    const QString id = !MsgId.isEmpty() ? MsgId
                                        : QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                              QLatin1Char('@') + MessageIdDomain(From.Address);
    head += Header("Message-ID", '<' + EncodeHeaderText(id) + '>');
    head += Header("MIME-Version", "1.0");
    // Checking the names means a ':' or line break cannot start another header. Encoding the
    // values keeps their line breaks from doing so either.
    for (const auto& [name, value] : ExtraHeaders) {
        CheckHeaderName(name);
        head += Header(name, EncodeHeaderText(value));
    }

    // For a non-multipart type, Body is the only part: its Content-Type and encoding headers join
    // the head block, and the blank line follows them.
    if (!ContentType.startsWith(QStringLiteral("multipart/"), Qt::CaseInsensitive)) {
        return head + TextPart(ContentType, Body) + kCrLf;
    }
    // "=_" cannot occur in quoted-printable or base64 text, so no part can hold the boundary.
    const QByteArray boundary = "=_qv_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    head += Header("Content-Type", ContentType.toLatin1() + "; boundary=\"" + boundary + '"');
    QByteArray body = "This is a multi-part message in MIME format." + kCrLf;
    // Works on a copy so that Render stays const and an empty part list can take Body as a
    // text/plain part.
    std::vector<TMimePart> parts = MessageParts;
    if (parts.empty()) {
        TMimePart text;
        text.ContentType = QStringLiteral("text/plain");
        text.Text = Body;
        parts.push_back(text);
    }
    for (const TMimePart& part : parts) {
        // Each boundary line opens with CRLF, which belongs to the delimiter, so the previous
        // part's text keeps its own last byte.
        body += kCrLf + "--" + boundary + kCrLf + PartBytes(part);
    }
    body += kCrLf + "--" + boundary + "--" + kCrLf;
    return head + kCrLf + body;
}

QStringList TMimeMessage::EnvelopeRecipients() const {
    QStringList result;
    for (const QList<TMailAddress>* list : {&Recipients, &CCList, &BccList}) {
        for (const TMailAddress& address : *list) {
            if (!result.contains(address.Address)) {
                result << address.Address;
            }
        }
    }
    return result;
}

QString TMimeMessage::RecipientsText() const {
    return AddressListText(Recipients);
}
