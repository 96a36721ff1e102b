/*
 * Checks that ReadXmlFile reports failures by throwing Exception. A malformed file's message must
 * name both the file path and the line of the error, and a missing or empty file must also throw.
 * WriteFile puts each input in a temporary folder that is removed when the test ends.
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
    EXPECT_THROW(ReadXmlFile(dir.filePath("missing.xml")), Exception);
    EXPECT_THROW(ReadXmlFile(WriteFile(dir, "empty.xml", "")), Exception);
}
