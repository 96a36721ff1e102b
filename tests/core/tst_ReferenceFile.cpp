/*
 * Tests the reference-file readers. Text encoding is chosen from a byte order mark, and the mark
 * is removed. Lines split on CRLF, LF or CR with no empty trailing line. XML errors name the file
 * and the line.
 */
#include "uExceptions.h"
#include "uReferenceFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString WriteFile(const QTemporaryDir& aDir, const QString& aName, const QByteArray& aBytes) {
    const QString path = aDir.filePath(aName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
    return path;
}
} // namespace

TEST(ReferenceFile, ByteOrderMarkDecidesTheEncodingAndIsDropped) {
    QTemporaryDir dir;
    const QString text = QStringLiteral("Caf\u00e9;S\u00e3o Paulo");
    const QByteArray utf8 = text.toUtf8();
    // UTF-16LE is built by hand: the FF FE mark, then the low byte and high byte of each
    // character. For example, U+00E9 becomes E9 00.
    QByteArray utf16le("\xFF\xFE", 2);
    for (const QChar c : text) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    }
    // A file with no mark is read as UTF-8.
    EXPECT_EQ(ReadTextFile(WriteFile(dir, "plain.txt", utf8)), text);
    EXPECT_EQ(ReadTextFile(WriteFile(dir, "bom8.txt", QByteArray("\xEF\xBB\xBF") + utf8)), text);
    EXPECT_EQ(ReadTextFile(WriteFile(dir, "bom16.txt", utf16le)), text);
}

TEST(ReferenceFile, LinesSplitLikeAStringList) {
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitTextLines(QString::fromLatin1(c.text)), c.lines) << c.text;
    }
}

TEST(ReferenceFile, XmlErrorsNameTheFileAndThePlace) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "bad.xml", "<root>\n<a></b>\n</root>");
    try {
        ReadXmlFile(path);
        FAIL() << "not well-formed XML must fail";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 2"))) << e.Message().toStdString();
    }
    // A missing file and an empty file both throw as well.
    EXPECT_THROW(ReadXmlFile(dir.filePath("missing.xml")), Exception);
    EXPECT_THROW(ReadXmlFile(WriteFile(dir, "empty.xml", "")), Exception);
}
