/*
 * Formats and parses mail addresses and encodes header text for outgoing mail. ParseAddressList
 * splits a list at commas or semicolons that lie outside quotes and angle brackets, and parses
 * each item into name and address. Text and AddressListText give the readable forms. HeaderText
 * and EncodeHeaderText give header bytes, keeping plain printable ASCII as it is and turning other
 * text into UTF-8 Base64 encoded words. CheckMailAddress throws for text that cannot be a bare
 * address.
 */
#include "uMailAddress.h"

#include "uExceptions.h"

#include <QStringList>

namespace {
// At most 75 characters per word: 12 for "=?UTF-8?B?" and "?=" leave 63 for Base64, 45 bytes.
constexpr int kMaxWordBytes = 45;

// A header line may be folded only at a blank; a run without one longer than this could not be
// kept within the line limit, so text holding one goes out as encoded words, which fold anywhere.
constexpr int kMaxPlainRun = 76;

// "Anna Smith" is plain, while "Zoë" has a character above 0x7E and is not. Text holding "=?" also
// counts as not plain, so it cannot be read as an encoded word.
bool IsPlainHeaderText(const QString& aText) {
    int run = 0;
    for (const QChar c : aText) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            return false;
        }
        // The run counts the characters since the last blank, so only a single word longer than 76
        // characters fails.
        run = c == QLatin1Char(' ') ? 0 : run + 1;
        if (run > kMaxPlainRun) {
            return false;
        }
    }
    return !aText.contains(QStringLiteral("=?"));
}

QByteArray EncodedWord(const QByteArray& aUtf8) {
    return QByteArrayLiteral("=?UTF-8?B?") + aUtf8.toBase64() + QByteArrayLiteral("?=");
}

// A name as a quoted string, with the two characters that need it escaped.
QByteArray QuotedName(const QString& aName) {
    QByteArray result = "\"";
    // HeaderText calls this only for plain text, which is ASCII, so toLatin1 loses no characters.
    for (const char c : aName.toLatin1()) {
        if (c == '"' || c == '\\') {
            result += '\\';
        }
        result += c;
    }
    return result + '"';
}

// Strips one pair of outer quotes and drops the backslash before an escaped character. Text that
// does not both start and end with a quote comes back only trimmed. A backslash just before the
// closing quote is kept.
QString Unquoted(const QString& aText) {
    const QString text = aText.trimmed();
    if (text.size() < 2 || !text.startsWith(QLatin1Char('"')) || !text.endsWith(QLatin1Char('"'))) {
        return text;
    }
    QString result;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size() - 1) {
            ++i;
        }
        result += text.at(i);
    }
    return result;
}

TMailAddress ParseAddressItem(const QString& aItem) {
    TMailAddress address;
    // The last '<' and '>' are used, so in "A <x> <b@c>" the address is b@c and the name is "A
    // <x>".
    const qsizetype open = aItem.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = aItem.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open) {
        address.Name = Unquoted(aItem.left(open));
        address.Address = aItem.mid(open + 1, close - open - 1).trimmed();
    } else {
        // Without a bracketed part the whole item, unquoted, is the address and the name stays
        // empty.
        address.Address = Unquoted(aItem);
    }
    return address;
}
} // namespace

QString TMailAddress::Text() const {
    return Name.isEmpty() ? Address : Name + QStringLiteral(" <") + Address + QLatin1Char('>');
}

QByteArray TMailAddress::HeaderText() const {
    const QByteArray address = Address.toUtf8();
    if (Name.isEmpty()) {
        return address;
    }
    const QByteArray name = IsPlainHeaderText(Name) ? QuotedName(Name) : EncodeHeaderText(Name);
    return name + " <" + address + '>';
}

QList<TMailAddress> ParseAddressList(const QString& aText) {
    QList<TMailAddress> result;
    QString item;
    bool quoted = false;
    bool bracketed = false;
    const auto flush = [&] {
        if (!item.trimmed().isEmpty()) {
            const TMailAddress address = ParseAddressItem(item);
            // Items with an empty address, such as "Ann <>", are dropped.
            if (!address.Address.isEmpty()) {
                result << address;
            }
        }
        item.clear();
    };
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText.at(i);
        if (quoted) {
            // A backslash inside quotes takes the next character with it, so an escaped quote does
            // not end the quoted part.
            if (c == QLatin1Char('\\') && i + 1 < aText.size()) {
                item += c;
                item += aText.at(++i);
                continue;
            }
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('<')) {
            bracketed = true;
        } else if (c == QLatin1Char('>')) {
            bracketed = false;
        } else if (!bracketed && (c == QLatin1Char(',') || c == QLatin1Char(';'))) {
            flush();
            continue;
        }
        item += c;
    }
    flush();
    return result;
}

void CheckMailAddress(const QString& aAddress) {
    static const QString forbidden = QStringLiteral("<>()[],;:\"\\");
    // At least one '@', not first and not last; with the character check, "a@b" passes while "@b",
    // "a@" and "a b@c" fail.
    bool valid = aAddress.count(QLatin1Char('@')) >= 1 && !aAddress.startsWith(QLatin1Char('@')) &&
                 !aAddress.endsWith(QLatin1Char('@'));
    for (const QChar c : aAddress) {
        // isSpace also catches Unicode blanks above 0x20, such as a no-break space.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace() || forbidden.contains(c)) {
            valid = false;
        }
    }
    if (!valid) {
        throw Exception(QStringLiteral("The e-mail address \"%1\" is not valid.").arg(aAddress));
    }
}

QByteArray EncodeHeaderText(const QString& aText) {
    if (IsPlainHeaderText(aText)) {
        return aText.toLatin1();
    }
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        // One whole character (a surrogate pair stays together) per step.
        qsizetype length = 1;
        if (aText.at(i).isHighSurrogate() && i + 1 < aText.size() && aText.at(i + 1).isLowSurrogate()) {
            length = 2;
        }
        const QByteArray character = aText.mid(i, length).toUtf8();
        i += length - 1;
        // A character is never split across two words: a chunk that cannot take it is closed
        // first. Cyrillic letters take 2 UTF-8 bytes, so 22 fit in 44 bytes and the 23rd starts a
        // new word.
        if (chunk.size() + character.size() > kMaxWordBytes) {
            words << EncodedWord(chunk);
            chunk.clear();
        }
        chunk += character;
    }
    if (!chunk.isEmpty()) {
        words << EncodedWord(chunk);
    }
    // Joining with CR LF and a space folds the header line between words.
    return words.join("\r\n ");
}

QString AddressListText(const QList<TMailAddress>& aAddresses) {
    QStringList items;
    for (const TMailAddress& address : aAddresses) {
        items << address.Text();
    }
    return items.join(QStringLiteral(", "));
}
