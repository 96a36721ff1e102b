/*
 * Tests the text-file helpers: LoadStringFromFile must pick the encoding from a byte order mark,
 * read unmarked text as UTF-8 or else byte for byte, and return every line ended by CR LF.
 * SaveStringToFile must write UTF-8 with CR LF and no mark, replacing what the file held.
 * DeleteFolderWithContents must remove a tree without following a link out of it, and refuse paths
 * that are not folders. Each test works in its own QTemporaryDir. The helpers write the exact
 * bytes a case needs and read back exactly what was saved.
 */
#include "uExceptions.h"
#include "uFileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads a literal as UTF-8, so the escapes in the expected texts give the characters the encoded
// cases carry.
QString U(const char* aUtf8) {
    return QString::fromUtf8(aUtf8);
}

// Writes the bytes exactly as given, so a case controls every mark and line break. A failed ASSERT
// here only returns from this helper, and the calling test goes on.
void WriteBytes(const QString& aPath, const QByteArray& aBytes) {
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray ReadBytes(const QString& aPath) {
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Emits each UTF-16 code unit as two bytes in the chosen order, without a mark; e.g. unit 0x1234
// gives 12 34 big-endian and 34 12 little-endian.
QByteArray Utf16(const QString& aText, bool aBigEndian) {
    QByteArray bytes;
    for (const QChar c : aText) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += aBigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1}
                            : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

} // namespace

// The mark, if any, is dropped, a lone CR or LF becomes CR LF, and a final line break is added
// unless nothing is left.
TEST(FileUtils, LoadHonoursByteOrderMarksAndEndsEveryLineWithCrLf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One LF inside and none at the end, so the expected text gains CR LF in both places.
    const QString text = U("caf\xC3\xA9 \xE2\x82\xAC\nb");
    const QString expected = U("caf\xC3\xA9 \xE2\x82\xAC\r\nb\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"Utf8Bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), expected},
        {"Utf16LeBom", QByteArray("\xFF\xFE") + Utf16(text, false), expected},
        {"Utf16BeBom", QByteArray("\xFE\xFF") + Utf16(text, true), expected},
        {"Utf8WithoutBom", text.toUtf8(), expected},
        {"NotUtf8IsReadByteForByte", QByteArray("caf\xE9\r\nx"), U("caf\xC3\xA9\r\nx\r\n")},
        {"BareCarriageReturns", QByteArray("a\rb\r\n\r\nc"), QStringLiteral("a\r\nb\r\n\r\nc\r\n")},
        {"EndsWithLineBreak", QByteArray("a\r\n"), QStringLiteral("a\r\n")},
        {"Empty", QByteArray(), QString()},
        {"OnlyBom", QByteArray("\xEF\xBB\xBF"), QString()},
    };
    for (const auto& c : cases) {
        // One file per case, named after it, so no case reads another's bytes.
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".txt"));
        WriteBytes(path, c.bytes);
        EXPECT_EQ(LoadStringFromFile(path), c.expected) << c.name;
    }
}

// The check needs the message to begin with the quoted path and a full stop; anything after that
// is allowed.
TEST(FileUtils, LoadOfAMissingFileRaisesNamingIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.txt"));
    try {
        LoadStringFromFile(path);
        // Reached only if the load returned instead of throwing.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\".")))
            << e.Message().toStdString();
    }
}

// The saved bytes turn the lone LF into CR LF, keep the existing CR LF single, and start with no
// mark; loading them gives back the CR LF text.
TEST(FileUtils, SaveWritesUtf8LinesWithCrLfAndNoByteOrderMark) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    SaveStringToFile(U("\xC3\xA9t\xC3\xA9\nb\r\n"), path);
    EXPECT_EQ(ReadBytes(path), QByteArray("\xC3\xA9t\xC3\xA9\r\nb\r\n"));
    EXPECT_EQ(LoadStringFromFile(path), U("\xC3\xA9t\xC3\xA9\r\nb\r\n"));
    // Saving again replaces the whole file.
    SaveStringToFile(QStringLiteral("x"), path);
    EXPECT_EQ(ReadBytes(path), QByteArray("x\r\n"));
    // An empty string leaves an empty file, with no line break added.
    SaveStringToFile(QString(), path);
    EXPECT_EQ(ReadBytes(path), QByteArray());
    // A missing parent folder is not created; the save throws instead.
    EXPECT_THROW(SaveStringToFile(QStringLiteral("x"), dir.filePath(QStringLiteral("no/such/folder/f.txt"))),
                 Exception);
}

TEST(FileUtils, DeleteFolderWithContents) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("cefCache"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/a/b")));
    WriteBytes(root + QStringLiteral("/a/b/f.bin"), "data");
    WriteBytes(root + QStringLiteral("/top.txt"), "data");
    // A link inside to a folder outside: the link goes, what it points at stays.
    const QString outside = dir.filePath(QStringLiteral("keep"));
    ASSERT_TRUE(QDir().mkpath(outside));
    WriteBytes(outside + QStringLiteral("/kept.txt"), "data");
    // QFile::link makes a symbolic link, so the tree holds a link to a folder outside it.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/link")));

    EXPECT_TRUE(DeleteFolderWithContents(root));
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/kept.txt")));

    EXPECT_FALSE(DeleteFolderWithContents(root));                                  // nothing there any more
    EXPECT_FALSE(DeleteFolderWithContents(outside + QStringLiteral("/kept.txt"))); // a file, not a folder
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/kept.txt")));
    // An empty, a blank or the root path is answered with false.
    EXPECT_FALSE(DeleteFolderWithContents(QString()));
    EXPECT_FALSE(DeleteFolderWithContents(QStringLiteral("  ")));
    EXPECT_FALSE(DeleteFolderWithContents(QStringLiteral("/")));
}
