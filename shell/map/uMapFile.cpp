/*
 * Splits a map file's bytes into two BMP pictures and a property text, then parses the text into a
 * colour map. The first bitmap's length comes from its own header, the second bitmap starts right
 * after it, and the rest is decoded as text. Property lines are matched by line-anchored,
 * case-insensitive regular expressions, each keyed by an "(r,g,b) =" colour.
 */
#include "uMapFile.h"

#include "uExceptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtEndian>

namespace {

// These are the 14-byte BMP file header and the smallest info header; a part shorter than both
// cannot be a bitmap.
constexpr qsizetype kFileHeaderSize = 14;
constexpr qsizetype kInfoHeaderMinSize = 12;

quint32 ReadU32(const QByteArray& aBytes, qsizetype aAt) {
    // The caller must ensure four bytes exist at aAt; no bound is checked here.
    return qFromLittleEndian<quint32>(aBytes.constData() + aAt);
}

[[noreturn]] void Damaged(const QString& aFileName, const QString& aWhat) {
    throw Exception(QStringLiteral("The map file \"%1\" is damaged: %2.").arg(aFileName, aWhat));
}

// The length of the BMP file at aAt: its header's file size when that is sound, else what the info
// header gives (pixel offset plus image size, or plus the rows of an uncompressed picture).
qsizetype BitmapLength(const QByteArray& aBytes, qsizetype aAt, const QString& aFileName,
                       const QString& aPart) {
    const qsizetype available = aBytes.size() - aAt;
    // Requiring 26 bytes that start with 'BM' also makes the size at offset 2 and the pixel offset
    // at offset 10 readable.
    if (available < kFileHeaderSize + kInfoHeaderMinSize || aBytes[aAt] != 'B' || aBytes[aAt + 1] != 'M') {
        Damaged(aFileName, QStringLiteral("the %1 is not a bitmap").arg(aPart));
    }
    const qsizetype declared = ReadU32(aBytes, aAt + 2);
    // The declared size is used only when it covers the headers and fits in the remaining bytes; a
    // zero or oversized value falls through to the computation.
    if (declared >= kFileHeaderSize + kInfoHeaderMinSize && declared <= available) {
        return declared;
    }
    const qsizetype offset = ReadU32(aBytes, aAt + 10);
    if (available >= kFileHeaderSize + 40 && ReadU32(aBytes, aAt + 14) >= 40) {
        const qint64 width = qFromLittleEndian<qint32>(aBytes.constData() + aAt + 18);
        const qint64 height = qAbs(qFromLittleEndian<qint32>(aBytes.constData() + aAt + 22));
        const qint64 bits = qFromLittleEndian<quint16>(aBytes.constData() + aAt + 28);
        const qint64 imageSize = ReadU32(aBytes, aAt + 34);
        // Without a stored image size, each row is padded to four bytes: width 10 at 24 bits gives
        // (240 + 31) / 32 * 4 = 32 bytes, so height 5 and offset 54 give 214.
        const qint64 rows = imageSize != 0 ? imageSize : (width * bits + 31) / 32 * 4 * height;
        const qint64 computed = offset + rows;
        if (width > 0 && computed > kFileHeaderSize && computed <= available) {
            return static_cast<qsizetype>(computed);
        }
    }
    Damaged(aFileName, QStringLiteral("the %1 is cut short").arg(aPart));
}

QImage LoadBitmap(const QByteArray& aBytes, const QString& aFileName, const QString& aPart) {
    QImage image;
    if (!image.loadFromData(aBytes, "BMP") || image.isNull()) {
        Damaged(aFileName, QStringLiteral("the %1 cannot be read").arg(aPart));
    }
    // RGB32 makes every pixel 0xFFRRGGBB, which PaintItem relies on when it reads scan lines as
    // QRgb.
    return image.convertToFormat(QImage::Format_RGB32);
}

// A byte-order mark selects the encoding; without one the text is the platform's 8-bit text.
QString DecodeProperties(const QByteArray& aBytes) {
    if (const auto encoding = QStringConverter::encodingForData(aBytes)) {
        QStringDecoder decoder(*encoding);
        QString text = decoder.decode(aBytes);
        // A mark left at the start would sit before the first line's key and stop the
        // line-anchored patterns from matching that line.
        if (text.startsWith(QChar(0xFEFF))) {
            text.remove(0, 1);
        }
        return text;
    }
    return QString::fromLocal8Bit(aBytes);
}

int Component(const QString& aText, bool& aOk) {
    const int value = aText.toInt();
    // \d{1,3} admits values up to 999, so the range is checked here; aOk can only turn false, so
    // (12,300,0) fails on green and its line is skipped.
    aOk = aOk && value >= 0 && value <= 255;
    return value;
}

// Every match of aPattern (one line each, keys ignoring case) with its key colour; lines whose colour
// components lie outside 0 to 255 are passed over.
template <class F> void ForEachKeyed(const QString& aText, const QString& aPattern, F aEach) {
    static const QString kKey = QStringLiteral("\\((\\d{1,3}),(\\d{1,3}),(\\d{1,3})\\)[ \\t]*=");
    // The %1 in aPattern becomes the colour key, so captures 1 to 3 are the components and the
    // caller's own groups start at 4. (*ANYCRLF) lets ^ follow CR, LF or CRLF.
    const QRegularExpression pattern(QStringLiteral("(*ANYCRLF)^[ \\t]*") + aPattern.arg(kKey),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::MultilineOption);
    auto it = pattern.globalMatch(aText);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        bool ok = true;
        const int red = Component(match.captured(1), ok);
        const int green = Component(match.captured(2), ok);
        const int blue = Component(match.captured(3), ok);
        if (ok) {
            // For example, "id(12,34,56)= 7" passes 56 * 65536 + 34 * 256 + 12 = 3678732, with
            // capture 4 = "7".
            aEach(KeyColor(red, green, blue), match);
        }
    }
}

} // namespace

TMapFile ParseMapFile(const QByteArray& aBytes, const QString& aFileName) {
    const QString visible = QStringLiteral("visible picture");
    const QString locations = QStringLiteral("locations layer");
    const qsizetype firstLength = BitmapLength(aBytes, 0, aFileName, visible);
    const qsizetype secondLength = BitmapLength(aBytes, firstLength, aFileName, locations);
    TMapFile file;
    file.Visible = LoadBitmap(aBytes.left(firstLength), aFileName, visible);
    file.Locations = LoadBitmap(aBytes.mid(firstLength, secondLength), aFileName, locations);
    if (file.Visible.size() != file.Locations.size()) {
        Damaged(aFileName, QStringLiteral("its two pictures differ in size"));
    }
    file.Properties = DecodeProperties(aBytes.mid(firstLength + secondLength));
    return file;
}

TMapFile ReadMapFile(const QString& aFileName) {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Exception(
            QStringLiteral("Cannot open the map file \"%1\": %2").arg(aFileName, file.errorString()));
    }
    return ParseMapFile(file.readAll(), aFileName);
}

QString ParseMapProperties(const QString& aText, TColorMap& aColorMap) {
    QString parentMap;
    static const QRegularExpression parent(QStringLiteral("(*ANYCRLF)^[ \\t]*parent_map[ \\t]*=([^\\r\\n]*)"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::MultilineOption);
    if (const QRegularExpressionMatch match = parent.match(aText); match.hasMatch()) {
        // The value is everything after '=' up to the line end, with leading spaces kept.
        parentMap = match.captured(1);
    }
    // With separate passes, items are created in the order their colours first appear in id lines,
    // followed by any new colours from range, hint and map lines.
    ForEachKeyed(aText, QStringLiteral("id%1[ \\t]*(\\d+)"),
                 [&](qint64 aColor, const QRegularExpressionMatch& aMatch) {
                     bool ok = false;
                     // An id too large for qint32 fails the conversion and is dropped; when a
                     // colour has several id lines, the last one wins.
                     const qint32 id = aMatch.captured(4).toInt(&ok);
                     if (ok) {
                         aColorMap.SetLocation(aColor, id);
                     }
                 });
    ForEachKeyed(
        aText,
        QStringLiteral("range%1[ \\t]*\\([ \\t]*(-?\\d+)[ \\t]*,[ \\t]*(-?\\d+)[ \\t]*,[ \\t]*(-?\\d+)"
                       "[ \\t]*,[ \\t]*(-?\\d+)[ \\t]*\\)"),
        [&](qint64 aColor, const QRegularExpressionMatch& aMatch) {
            // Range lines append, so a colour may gather several rectangles, each given as Left,
            // Top, Right, Bottom.
            aColorMap.SetRange(aColor, TRange{aMatch.captured(4).toInt(), aMatch.captured(5).toInt(),
                                              aMatch.captured(6).toInt(), aMatch.captured(7).toInt()});
        });
    ForEachKeyed(aText, QStringLiteral("hint%1([^\\r\\n]*)"),
                 [&](qint64 aColor, const QRegularExpressionMatch& aMatch) {
                     // Hint and map values keep everything after '=' to the line end, and a later
                     // line for the same colour replaces an earlier one.
                     aColorMap.SetHint(aColor, aMatch.captured(4));
                 });
    ForEachKeyed(aText, QStringLiteral("map%1([^\\r\\n]*)"),
                 [&](qint64 aColor, const QRegularExpressionMatch& aMatch) {
                     aColorMap.SetMap(aColor, aMatch.captured(4));
                 });
    return parentMap;
}
