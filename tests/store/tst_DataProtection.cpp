/*
 * Tests that ProtectString seals a string under a per-user key and that UnprotectString opens it
 * again, with a fresh result on every call. Texts that do not open are returned unchanged. The
 * first test also checks the key file: it lies under XDG_CONFIG_HOME, has owner-only permissions
 * and is 32 bytes long.
 */
#include "uDataProtection.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

// Lets gtest print QString values in failure messages as quoted UTF-8 text.
inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}

TEST(DataProtection, RoundTripsUnderAUserOnlyKey) {
    // Quotes, a space and non-ASCII characters make the round trip cover more than plain ASCII.
    const QString secret = QStringLiteral("p@ss 'word\" € ünï");
    const QString stored = ProtectString(secret);
    EXPECT_TRUE(stored.startsWith(kProtectedPrefix));
    // No fragment of the password may appear in the stored text.
    EXPECT_FALSE(stored.contains(QStringLiteral("word")));
    EXPECT_EQ(UnprotectString(stored), secret);
    // A new nonce every time: equal passwords do not give equal stored texts.
    EXPECT_NE(ProtectString(secret), stored);

    const QString keyPath = DataProtectionKeyPath();
    EXPECT_TRUE(keyPath.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(keyPath).constData(), &info), 0);
    // Masking with 0777 drops the file type bits, so only read and write for the owner may remain.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(keyPath).size(), 32);
}

TEST(DataProtection, ValuesThatDoNotUnprotectReadAsTheyAre) {
    const QString stored = ProtectString(QStringLiteral("secret"));
    // One flipped bit of the sealed box.
    QByteArray box = QByteArray::fromBase64(stored.mid(kProtectedPrefix.size()).toLatin1());
    // Flipping one bit of the middle byte keeps valid base64 but must make the box fail to open.
    box[box.size() / 2] = static_cast<char>(box[box.size() / 2] ^ 0x01);
    const QString tampered = kProtectedPrefix + QString::fromLatin1(box.toBase64());
    // The cases are plain text, empty, the prefix alone, the prefix with invalid base64, valid
    // base64 that is no sealed box, and the tampered box.
    const QString cases[] = {
        QStringLiteral("plain password"),
        QString(),
        kProtectedPrefix,
        kProtectedPrefix + QStringLiteral("!!not base64!!"),
        kProtectedPrefix + QStringLiteral("c2hvcnQ="),
        tampered,
    };
    for (const QString& text : cases) {
        EXPECT_EQ(UnprotectString(text), text);
    }
    // Empty input stays empty and gets no prefix.
    EXPECT_EQ(ProtectString(QString()), QString());
}
