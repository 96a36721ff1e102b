// E-mail addresses as typed in lists ("Ann <ann@example.com>, bob@example.com") and as written
// into mail headers, with RFC 2047 words for text beyond ASCII.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct TMailAddress {
    QString Name;
    QString Address;

    bool operator==(const TMailAddress&) const = default;
    // "Name <address>", or the bare address when there is no name; for lists shown to people.
    QString Text() const;
    // The header form: the name quoted or as RFC 2047 words, the address in angle brackets.
    QByteArray HeaderText() const;
};

// Splits a typed list at "," and ";" outside double quotes and angle brackets. Each item is
// "address", "<address>" or "name <address>" (a quoted name may hold the separators); blank items
// are skipped. Nothing is checked: see CheckMailAddress.
QList<TMailAddress> ParseAddressList(const QString& aText);

// Raises an Exception naming the address when it cannot be sent to: no "@", or white space,
// control characters, angle brackets or separators in it (which would also let a typed text add
// commands to the SMTP conversation).
void CheckMailAddress(const QString& aAddress);

// aText as a header value: unchanged when it is printable ASCII without "=?"; otherwise as
// RFC 2047 "B" words of UTF-8 (each whole characters, at most 75 long), joined by a folding blank.
// Line breaks inside the text therefore never start a new header.
QByteArray EncodeHeaderText(const QString& aText);

// The address list rendered for people, items joined by ", ".
QString AddressListText(const QList<TMailAddress>& aAddresses);
