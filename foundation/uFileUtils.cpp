/*
 * Reads and writes whole text files. The loaders decode a file's bytes by its byte-order mark, or
 * else by trying UTF-8 and then Latin-1, and LoadStringFromFile then normalizes line breaks
 * through WithCrLfLineBreaks. Saving goes through a QSaveFile, so a failed write leaves the old
 * file in place. A failure to open, read or commit becomes an Exception with the file name and the
 * device's error text.
 */
#include "uFileUtils.h"

#include "uExceptions.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

QString DecodeFileText(const QByteArray& aBytes) {
    // Views, not copies, of the bytes after a byte-order mark: a file may be large.
    const QByteArrayView bytes(aBytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QString::fromUtf8(bytes.sliced(3));
    }
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder.decode(bytes.sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16BE);
        return decoder.decode(bytes.sliced(2));
    }
    {
        // Stateless makes an incomplete sequence at the end of the bytes count as an error, so a
        // file cut mid-character falls back to Latin-1.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            return text;
        }
    } // the failed text goes before the Latin-1 one is made
    // Latin-1 maps each byte to one character, so any byte sequence decodes here.
    return QString::fromLatin1(bytes);
}

QString LoadTextFromFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // An empty result is also what an empty file gives, so only the device's error state tells a
    // failed read.
    if (file.error() != QFileDevice::NoError) {
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(aFileName, file.errorString()));
    }
    return DecodeFileText(bytes);
}

QString LoadStringFromFile(const QString& aFileName) {
    return WithCrLfLineBreaks(LoadTextFromFile(aFileName));
}

void SaveStringToFile(const QString& aText, const QString& aFileName) {
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, file.errorString()));
    }
    file.write(WithCrLfLineBreaks(aText).toUtf8());
    if (!file.commit()) {
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(aFileName, file.errorString()));
    }
}

bool DeleteFolderWithContents(const QString& aFolder) {
    if (aFolder.trimmed().isEmpty()) {
        return false; // an empty path would mean the working folder
    }
    const QFileInfo info(aFolder);
    // A link is refused so the recursive delete never reaches its target, and the root check keeps
    // it from emptying the whole file system.
    if (!info.isDir() || info.isSymLink() || QDir(info.absoluteFilePath()).isRoot()) {
        return false;
    }
    return QDir(info.absoluteFilePath()).removeRecursively();
}
