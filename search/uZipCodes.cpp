#include "uZipCodes.h"

#include "uFileUtils.h"
#include "uNumberText.h"

#include <QHash>
#include <algorithm>
#include <array>

TZipCode::TZipCode(QString aCode, double aLatitude, double aLongitude, const TZipCodeRegion& aRegion,
                   QString aCity)
    : fCode(std::move(aCode))
    , fLatitude(aLatitude)
    , fLongitude(aLongitude)
    , fRegion(&aRegion)
    , fCity(std::move(aCity)) {}

namespace {
constexpr int kFieldCount = 9;

// Reads one line from aPos in a single pass: splits it at its first eight ";" (the ninth field takes
// the rest) and stops at CR or LF. Returns where the line ends; false in aComplete when a field is
// missing.
qsizetype ReadZipLine(QStringView aText, qsizetype aPos, std::array<QStringView, kFieldCount>& aFields,
                      bool& aComplete) {
    const QChar* const data = aText.data();
    const qsizetype size = aText.size();
    int field = 0;
    qsizetype start = aPos;
    qsizetype i = aPos;
    for (; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\n' || c == u'\r') {
            break;
        }
        if (c == u';' && field < kFieldCount - 1) {
            aFields[field++] = aText.mid(start, i - start);
            start = i + 1;
        }
    }
    aFields[kFieldCount - 1] = aText.mid(start, i - start);
    aComplete = field == kFieldCount - 1;
    return i;
}

// The text of a field, sharing the previous line's text when it is the same: state, time zone,
// area code and country repeat from line to line, and shared texts spare an allocation each.
QString SharedField(QStringView aField, QString& aPrevious) {
    if (aField != aPrevious) {
        aPrevious = aField.toString();
    }
    return aPrevious;
}
} // namespace

TZIPCodes::TZIPCodes(const QString& aFileName) {
    // Read and decoded once; the lines are walked in place below, whatever their breaks.
    const QString text = LoadTextFromFile(aFileName);
    // Lines are about 45 characters; an estimate spares a pass over the whole text.
    const auto lineCount = static_cast<std::size_t>(text.size() / 40);
    fZipCodes.reserve(lineCount + 1);
    // Five-digit codes share most of their first four digits: about 1.3 nodes per code.
    fPrefixTree.Reserve(lineCount + lineCount / 2);
    std::array<QStringView, kFieldCount> fields;
    std::array<QString, kFieldCount> previous;
    QHash<QString, const TZipCodeRegion*> regions;
    QString previousRegionText;
    const TZipCodeRegion* region = nullptr;
    qsizetype lineNumber = 0;
    // Lines as a string list takes them (CR LF, CR or LF; no empty line after the last break), read
    // in place rather than copied out one by one.
    for (qsizetype pos = 0; pos < text.size();) {
        bool complete = false;
        const qsizetype end = ReadZipLine(text, pos, fields, complete);
        const QStringView line = QStringView(text).mid(pos, end - pos);
        pos = end;
        if (pos < text.size() && text.at(pos) == QLatin1Char('\r')) {
            ++pos;
        }
        if (pos < text.size() && text.at(pos) == QLatin1Char('\n')) {
            ++pos;
        }
        ++lineNumber;
        const auto fail = [&](const QString& aReason) {
            return Exception(QStringLiteral("Line %1 of \"%2\": %3").arg(lineNumber).arg(aFileName, aReason));
        };
        if (!complete) {
            throw fail(QStringLiteral("it does not have nine fields separated by \";\": \"%1\".")
                           .arg(line.toString()));
        }
        double latitude = 0;
        double longitude = 0;
        if (!TryStrToFloatEither(fields[1], latitude)) {
            throw fail(InvalidFloatMessage(fields[1].toString()));
        }
        if (!TryStrToFloatEither(fields[2], longitude)) {
            throw fail(InvalidFloatMessage(fields[2].toString()));
        }
        // Fields 3 to 7 lie side by side in the line: one comparison tells whether the region changed.
        const QStringView regionText(fields[3].data(), fields[7].data() + fields[7].size());
        if (!region || regionText != previousRegionText) {
            previousRegionText = regionText.toString();
            const TZipCodeRegion*& known = regions[previousRegionText];
            if (!known) {
                fRegions.push_back({SharedField(fields[3], previous[3]), SharedField(fields[4], previous[4]),
                                    SharedField(fields[5], previous[5]), SharedField(fields[6], previous[6]),
                                    SharedField(fields[7], previous[7])});
                known = &fRegions.back();
            }
            region = known;
        }
        const QString code = fields[0].toString();
        fZipCodes.emplace_back(code, latitude, longitude, *region, SharedField(fields[8], previous[8]));
        bool added = false;
        try {
            added = fPrefixTree.TryAddChild(code, static_cast<std::int32_t>(fZipCodes.size() - 1));
        } catch (const Exception& e) {
            throw fail(e.Message());
        }
        if (!added) {
            throw fail(QStringLiteral("the ZIP code \"%1\" occurs twice.").arg(code));
        }
    }
}

const TZipCode* TZIPCodes::GetCode(const QString& aCode) const {
    const auto* node = fPrefixTree.FindChild(aCode, true);
    return node ? &fZipCodes[static_cast<std::size_t>(node->Data())] : nullptr;
}

std::vector<const TZipCode*> TZIPCodes::FindCodesStartingWith(const QString& aPrefix) const {
    std::vector<std::int32_t> positions;
    fPrefixTree.FindChildren(aPrefix, positions);
    std::vector<const TZipCode*> codes;
    codes.reserve(positions.size());
    for (const std::int32_t position : positions) {
        codes.push_back(&fZipCodes[static_cast<std::size_t>(position)]);
    }
    return codes;
}
