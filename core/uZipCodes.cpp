#include "uZipCodes.h"

#include "uFileUtils.h"
#include "uNumberText.h"
#include "uTextUtils.h"

#include <array>

TZipCode::TZipCode(QString aCode, double aLatitude, double aLongitude, QString aTimeZone, QString aAreaCode,
                   QString aStateName, QString aStatePrefix, QString aCountry, QString aCity)
    : fCode(std::move(aCode))
    , fLatitude(aLatitude)
    , fLongitude(aLongitude)
    , fTimeZone(std::move(aTimeZone))
    , fAreaCode(std::move(aAreaCode))
    , fStateName(std::move(aStateName))
    , fStatePrefix(std::move(aStatePrefix))
    , fCountry(std::move(aCountry))
    , fCity(std::move(aCity)) {}

namespace {
constexpr int kFieldCount = 9;

// Splits at the first eight ";", the ninth field taking the rest of the line.
bool SplitZipLine(QStringView aLine, std::array<QStringView, kFieldCount>& aFields) {
    qsizetype start = 0;
    for (int field = 0; field < kFieldCount - 1; ++field) {
        const qsizetype end = aLine.indexOf(QLatin1Char(';'), start);
        if (end < 0) {
            return false;
        }
        aFields[field] = aLine.mid(start, end - start);
        start = end + 1;
    }
    aFields[kFieldCount - 1] = aLine.mid(start);
    return true;
}
} // namespace

TZIPCodes::TZIPCodes(const QString& aFileName) {
    const QStringList lines = SplitTextLines(LoadStringFromFile(aFileName));
    fZipCodes.reserve(lines.size());
    fHash.reserve(lines.size());
    std::array<QStringView, kFieldCount> fields;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const auto fail = [&](const QString& aReason) {
            return Exception(QStringLiteral("Line %1 of \"%2\": %3").arg(i + 1).arg(aFileName, aReason));
        };
        if (!SplitZipLine(line, fields)) {
            throw fail(QStringLiteral("it does not have nine fields separated by \";\": \"%1\".").arg(line));
        }
        double latitude = 0;
        double longitude = 0;
        if (!TryStrToFloatEither(fields[1], latitude)) {
            throw fail(InvalidFloatMessage(fields[1].toString()));
        }
        if (!TryStrToFloatEither(fields[2], longitude)) {
            throw fail(InvalidFloatMessage(fields[2].toString()));
        }
        const QString code = fields[0].toString();
        if (fHash.contains(code)) {
            throw fail(QStringLiteral("the ZIP code \"%1\" occurs twice.").arg(code));
        }
        fZipCodes.push_back(std::make_unique<TZipCode>(
            code, latitude, longitude, fields[3].toString(), fields[4].toString(), fields[5].toString(),
            fields[6].toString(), fields[7].toString(), fields[8].toString()));
        const TZipCode* record = fZipCodes.back().get();
        fHash.insert(code, record);
        try {
            fPrefixTree.AddChild(code, record);
        } catch (const Exception& e) {
            throw fail(e.Message());
        }
    }
}

const TZipCode* TZIPCodes::GetCode(const QString& aCode) const {
    return fHash.value(aCode, nullptr);
}

std::vector<const TZipCode*> TZIPCodes::FindCodesStartingWith(const QString& aPrefix) const {
    std::vector<const TZipCode*> codes;
    fPrefixTree.FindChildren(aPrefix, codes);
    return codes;
}
