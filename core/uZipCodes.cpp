#include "uZipCodes.h"

#include "uFileUtils.h"
#include "uNumberText.h"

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
    const QString text = LoadStringFromFile(aFileName);
    std::array<QStringView, kFieldCount> fields;
    std::array<QString, kFieldCount> previous;
    qsizetype lineNumber = 0;
    // Lines as a string list takes them (CR LF, CR or LF; no empty line after the last break), read
    // in place rather than copied out one by one.
    for (qsizetype pos = 0; pos < text.size();) {
        qsizetype end = pos;
        while (end < text.size() && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n')) {
            ++end;
        }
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
        if (!SplitZipLine(line, fields)) {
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
        const QString code = fields[0].toString();
        if (fHash.contains(code)) {
            throw fail(QStringLiteral("the ZIP code \"%1\" occurs twice.").arg(code));
        }
        fZipCodes.emplace_back(code, latitude, longitude, SharedField(fields[3], previous[3]),
                               SharedField(fields[4], previous[4]), SharedField(fields[5], previous[5]),
                               SharedField(fields[6], previous[6]), SharedField(fields[7], previous[7]),
                               SharedField(fields[8], previous[8]));
        const TZipCode* record = &fZipCodes.back();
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
