// The MIME writer and the address lists: what goes into the headers, how text is encoded, and the
// inputs that must not reach the SMTP conversation.
#include "MessagingTestSupport.h"
#include "uMimeMessage.h"

#include <QTimeZone>

namespace {

// The header block is everything before the first empty line; splitting on '\n' leaves a trailing
// '\r' on each header line, which is why the expectations below end in "\r".
QList<QByteArray> HeaderBlock(const QByteArray& aMessage) {
    return aMessage.left(aMessage.indexOf("\r\n\r\n")).split('\n');
}

} // namespace

// The rows cover one bare address; comma and semicolon separators, with surrounding blanks and
// empty items dropped; display names with and without angle brackets; a quoted name holding a
// comma and escaped quotes, which come back unescaped; and blank input, which gives an empty list.
TEST(MailAddress, ParsesTypedLists) {
    const struct {
        QString Text;
        QList<TMailAddress> Expected;
    } cases[] = {
        {QStringLiteral("a@example.com"), {{QString(), QStringLiteral("a@example.com")}}},
        {QStringLiteral(" a@example.com , b@example.com;c@example.com ,, "),
         {{QString(), QStringLiteral("a@example.com")},
          {QString(), QStringLiteral("b@example.com")},
          {QString(), QStringLiteral("c@example.com")}}},
        {QStringLiteral("Ann Lee <ann@example.com>, <bob@example.com>"),
         {{QStringLiteral("Ann Lee"), QStringLiteral("ann@example.com")},
          {QString(), QStringLiteral("bob@example.com")}}},
        {QStringLiteral("\"Lee, Ann \\\"A\\\"\" <ann@example.com>"),
         {{QStringLiteral("Lee, Ann \"A\""), QStringLiteral("ann@example.com")}}},
        {QStringLiteral("   "), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseAddressList(c.Text), c.Expected) << c.Text.toStdString();
    }
    // Round trip: a named address prints as "Name <addr>", a bare one stays bare, and items are
    // joined with ", ".
    EXPECT_EQ(AddressListText(ParseAddressList(QStringLiteral("Ann <a@x.org>, b@x.org"))),
              QStringLiteral("Ann <a@x.org>, b@x.org"));
}

TEST(MailAddress, RefusesAddressesThatCouldCarryCommands) {
    // Each value breaks one rule: CRLF followed by a command, no at sign, a blank in the local
    // part, a stray angle bracket, an empty local part, an empty domain, and the empty string.
    // Every one must throw Exception.
    for (const QString& bad :
         {QStringLiteral("a@example.com\r\nRCPT TO:<x@evil.example>"), QStringLiteral("no-at-sign"),
          QStringLiteral("a b@example.com"), QStringLiteral("a@example.com>"), QStringLiteral("@example.com"),
          QStringLiteral("a@"), QString()}) {
        EXPECT_THROW(CheckMailAddress(bad), Exception) << bad.toStdString();
    }
    // Dots, a plus tag and a subdomain are all accepted.
    EXPECT_NO_THROW(CheckMailAddress(QStringLiteral("first.last+tag@sub.example.com")));
}

TEST(MailHeaders, TextBeyondAsciiBecomesWordsOfWholeCharacters) {
    // Plain ASCII passes through unchanged.
    EXPECT_EQ(EncodeHeaderText(QStringLiteral("Plain subject")), QByteArray("Plain subject"));
    // Line breaks never start a header of their own.
    const QByteArray injected = EncodeHeaderText(QStringLiteral("Hi\r\nBcc: x@evil.example"));
    // The CRLF sends the whole value into an encoded word, so "Bcc:" never begins a line.
    EXPECT_FALSE(injected.contains("\r\nBcc"));
    EXPECT_TRUE(injected.startsWith("=?UTF-8?B?"));
    // Text that looks like an encoded word is encoded itself.
    EXPECT_TRUE(EncodeHeaderText(QStringLiteral("=?x?Q?y?=")).startsWith("=?UTF-8?B?"));

    // U+00E9 takes two UTF-8 bytes, U+1F600 four (a surrogate pair in QString) and U+4E2D three,
    // so the splits between words must fall between characters and never inside a multibyte
    // sequence or a pair.
    const QString text =
        QString(40, QChar(0x00E9)) + QStringLiteral("\U0001F600") + QString(30, QChar(0x4E2D));
    const QByteArray encoded = EncodeHeaderText(text);
    QString decoded;
    // Words are separated by folds (CRLF plus blank), so splitting on '\n' and trimming leaves
    // each encoded word on its own.
    for (const QByteArray& word : encoded.split('\n')) {
        const QByteArray trimmed = word.trimmed();
        // 75 is the RFC 2047 maximum length of one encoded word.
        EXPECT_LE(trimmed.size(), 75);
        ASSERT_TRUE(trimmed.startsWith("=?UTF-8?B?") && trimmed.endsWith("?="));
        // mid(10, size - 12) strips the 10-character prefix "=?UTF-8?B?" and the 2-character
        // suffix "?=".
        const QByteArray bytes = QByteArray::fromBase64(trimmed.mid(10, trimmed.size() - 12));
        // Each word is whole UTF-8 on its own.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
        decoded += QString::fromUtf8(bytes);
    }
    EXPECT_EQ(decoded, text);
}

// Long header values are folded before blanks (or sent as encoded words when they hold a run no
// blank breaks), so no line passes 998 characters and the value reads back unchanged.
TEST(MailHeaders, LongValuesAreFoldedAndReadBackUnchanged) {
    struct TCase {
        const char* Name;
        QString Subject;
        // 78 for rows that folding at blanks can keep short, 998, the hard line limit, for rows
        // with long unbroken runs or encoded words.
        int MaxLine;
        // The lengths of the subject's header lines, when the row tells where it folds.
        QList<qsizetype> Lines{};
    };
    // A subject whose header line ("Subject: " and it) is aLength long with blanks at the given
    // columns (counted from 1).
    const auto blanksAt = [](qsizetype aLength, std::initializer_list<qsizetype> aColumns) {
        // For example, blanksAt(79, {20, 40, 60, 78}) builds "Subject: " plus 70 'x', puts blanks
        // at columns 20, 40, 60 and 78 of that whole line, and returns the 70 characters after
        // "Subject: ".
        QString line = QStringLiteral("Subject: ") + QString(aLength - 9, QLatin1Char('x'));
        for (const qsizetype column : aColumns) {
            line[column - 1] = QLatin1Char(' ');
        }
        return line.mid(9);
    };
    const QString words = QStringLiteral("Still for sale? ").repeated(75); // 1,200 characters
    // The line counts come from folding before the last blank that fits: a 79-column line with a
    // blank at 78 gives 77 + 2, a 100-column line with its blank at 78 gives 77 + 23, and with its
    // blank at 79 gives exactly 78 + 22.
    const std::vector<TCase> cases = {
        {"Words", words, 78},
        {"ExactlyTheLimit", QStringLiteral("a").repeated(69), 78}, // "Subject: " + 69 = 78
        {"ExactlyTheLimitWithBlanksStaysWhole", blanksAt(78, {20, 40, 60, 77}), 78, {78}},
        {"OnePastTheLimitFoldsAtTheLastBlank", blanksAt(79, {20, 40, 60, 78}), 78, {77, 2}},
        {"BlankAtColumn78", blanksAt(100, {30, 78}), 78, {77, 23}},
        {"BlankAtColumn79LeavesALineOfExactlyTheLimit", blanksAt(100, {30, 79}), 78, {78, 22}},
        {"BlanksRunTogether", QStringLiteral("x   ").repeated(300), 78},
        {"NoBlankAtAll", QStringLiteral("x").repeated(1200), 998},
        {"LongRunAmongWords",
         QStringLiteral("see ") + QStringLiteral("y").repeated(1100) + QStringLiteral(" now"), 998},
        {"BeyondAscii", QStringLiteral("verfügbar ").repeated(120), 998},
    };
    for (const TCase& c : cases) {
        TMimeMessage message;
        message.From = {QString(), QStringLiteral("me@example.com")};
        message.Subject = c.Subject;
        message.ContentType = QStringLiteral("text/plain");
        message.Body = QStringLiteral("Body");
        const QByteArray head = message.Render();
        // The cut keeps the last header's CRLF, so every line split on '\n' ends in '\r' and
        // size() - 1 is its visible length; the empty piece after the final '\n' has size 0 and
        // passes both checks.
        const QByteArray headers = head.left(head.indexOf("\r\n\r\n") + 2);
        QList<qsizetype> subjectLines;
        bool inSubject = false;
        for (const QByteArray& line : headers.split('\n')) {
            EXPECT_LE(line.size() - 1, c.MaxLine) << c.Name << ": " << line.toStdString();
            EXPECT_FALSE(line.trimmed().isEmpty() && line.size() > 1) << c.Name;
            // A "Subject: " line starts the run and every following line that begins with a blank
            // or a tab continues it; the first other header ends it.
            inSubject = line.startsWith("Subject: ") ||
                        (inSubject && (line.startsWith(' ') || line.startsWith('\t')));
            if (inSubject) {
                subjectLines << line.size() - 1;
            }
        }
        if (!c.Lines.isEmpty()) {
            EXPECT_EQ(subjectLines, c.Lines) << c.Name;
        }
        // Unfolding (RFC 5322) and decoding (RFC 2047) give the subject back.
        const qsizetype from = headers.indexOf("\r\nSubject: ") + 11;
        qsizetype to = from;
        // A CRLF followed by a blank or tab is a fold and is stepped over; the first CRLF followed
        // by anything else ends the value. Unfolding removes only the CRLF and keeps the blank.
        while ((to = headers.indexOf("\r\n", to)) >= 0 &&
               (headers.at(to + 2) == ' ' || headers.at(to + 2) == '\t')) {
            to += 2;
        }
        const QByteArray value = headers.mid(from, to - from).replace("\r\n", "");
        QString decoded;
        if (value.startsWith("=?UTF-8?B?")) {
            // After unfolding, encoded words are separated by one blank, which RFC 2047 ignores
            // between adjacent words, so the decoded pieces are simply joined.
            for (const QByteArray& word : value.split(' ')) {
                decoded += QString::fromUtf8(QByteArray::fromBase64(word.mid(10, word.size() - 12)));
            }
        } else {
            // Latin-1 is enough here, since an unencoded value holds only ASCII.
            decoded = QString::fromLatin1(value);
        }
        EXPECT_EQ(decoded, c.Subject) << c.Name;
    }
}

TEST(MailHeaders, DateIsInTheMailForm) {
    // The weekday is derived from the date, the day has no leading zero, the time has two digits
    // per field, and the offset is a sign plus hhmm, so minus five and a half hours gives -0530.
    const QDateTime time(QDate(2024, 5, 7), QTime(9, 5, 3), QTimeZone(2 * 3600));
    EXPECT_EQ(MailDateText(time), QByteArray("Tue, 7 May 2024 09:05:03 +0200"));
    const QDateTime west(QDate(2023, 12, 31), QTime(23, 59, 59), QTimeZone(-(5 * 3600 + 30 * 60)));
    EXPECT_EQ(MailDateText(west), QByteArray("Sun, 31 Dec 2023 23:59:59 -0530"));
}

TEST(MailBody, QuotedPrintableKeepsLinesShortAndBlanksSafe) {
    // The input mixes a literal '=', a blank before a line end, a bare LF, a bare CR, a CRLF, a
    // 200-character line, a non-ASCII letter and a trailing tab.
    const QString text = QStringLiteral("a=b trailing \nnext\rline\r\n") + QString(200, QLatin1Char('x')) +
                         QStringLiteral("\r\nümlaut\t");
    const QByteArray encoded = QuotedPrintable(text);
    // Once the CRLFs are removed no LF may remain: every line break, bare or not, comes out as
    // CRLF.
    EXPECT_FALSE(QByteArray(encoded).replace("\r\n", "").contains('\n'));
    for (const QByteArray& line : encoded.split('\n')) {
        // 76 is the quoted-printable line limit, so the 200-character run has to be split by soft
        // breaks.
        EXPECT_LE(line.trimmed().size(), 76) << line.toStdString();
    }
    // '=' becomes =3D, a blank at the end of a line becomes =20, and the bare LF and bare CR each
    // become CRLF.
    EXPECT_TRUE(encoded.startsWith("a=3Db trailing=20\r\nnext\r\nline\r\n"));
    // ü is the UTF-8 bytes C3 BC, and the tab at the very end is written as =09.
    EXPECT_TRUE(encoded.endsWith("=C3=BCmlaut=09"));
}

TEST(MimeMessage, HeadersAndEnvelope) {
    TMimeMessage message;
    message.From = {QStringLiteral("Zoë"), QStringLiteral("zoe@example.com")};
    message.Recipients = ParseAddressList(QStringLiteral("to@example.com"));
    message.BccList = ParseAddressList(QStringLiteral("hidden@example.com, to@example.com"));
    message.ReplyTo = ParseAddressList(QStringLiteral("Replies <r@example.com>"));
    message.Subject = QStringLiteral("Hello");
    message.ContentType = QStringLiteral("multipart/alternative");
    message.AddTextPart(QStringLiteral("Body"), QStringLiteral("text/plain"));
    message.ExtraHeaders.emplace_back("X-Mailer", QStringLiteral("Test"));
    const QByteArray bytes = message.Render();
    const QList<QByteArray> headers = HeaderBlock(bytes);
    // The non-ASCII display name is sent as one base64 encoded word of its UTF-8.
    EXPECT_TRUE(headers.contains("From: =?UTF-8?B?" + QStringLiteral("Zoë").toUtf8().toBase64() +
                                 "?= <zoe@example.com>\r"));
    EXPECT_TRUE(headers.contains("To: to@example.com\r"));
    // In Reply-To the display name is quoted even though it is plain.
    EXPECT_TRUE(headers.contains("Reply-To: \"Replies\" <r@example.com>\r"));
    EXPECT_TRUE(headers.contains("MIME-Version: 1.0\r"));
    EXPECT_TRUE(headers.contains("X-Mailer: Test\r"));
    // Bcc addresses appear nowhere in the rendered bytes, only in the envelope.
    EXPECT_FALSE(bytes.contains("hidden@example.com"));
    EXPECT_TRUE(bytes.contains("Message-ID: <"));
    EXPECT_TRUE(bytes.contains("@example.com>\r\n"));
    // The envelope lists To first, then Bcc, with the duplicate dropped.
    EXPECT_EQ(message.EnvelopeRecipients(),
              (QStringList{QStringLiteral("to@example.com"), QStringLiteral("hidden@example.com")}));
    EXPECT_EQ(message.RecipientsText(), QStringLiteral("to@example.com"));

    message.BccList << TMailAddress{QString(), QStringLiteral("x@example.com\r\nDATA")};
    // Render checks every address, including Bcc ones that are never printed, and throws on the
    // embedded CRLF.
    EXPECT_THROW(message.Render(), Exception);
    message.BccList.removeLast();
    message.ExtraHeaders.emplace_back("Bad\r\nName", QStringLiteral("v"));
    // A header name containing CRLF is refused as well.
    EXPECT_THROW(message.Render(), Exception);
}
