/*
 * Reads a reseller's branding. IniValue walks an INI text line by line, remembering whether the
 * last section header named the wanted section, and returns the first matching key's value.
 * ReadAffiliateLogos loads the branding file only when it exists, then asks IniValue for two keys
 * of section "main" and turns each non-empty value into a path inside the affiliate folder.
 */
#include "uAffiliate.h"

#include "uExceptions.h"
#include "uFileUtils.h"
#include "uLogger.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kAffiliateFolder = QStringLiteral("affiliate");
const QString kAffiliateFile = QStringLiteral("affiliate.cur");
const QString kMainSection = QStringLiteral("main");

// Strips exactly one pair of matching outer quotes, double or single: 'logo.png' gives logo.png,
// while "a' or a lone " stays as it is.
QString Unquoted(const QString& aValue) {
    if (aValue.size() >= 2 && (aValue.front() == QLatin1Char('"') || aValue.front() == QLatin1Char('\'')) &&
        aValue.back() == aValue.front()) {
        return aValue.mid(1, aValue.size() - 2);
    }
    return aValue;
}
} // namespace

QString IniValue(const QString& aIniText, const QString& aSection, const QString& aKey) {
    bool inSection = false;
    for (const QString& rawLine : SplitTextLines(aIniText)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype end = line.indexOf(QLatin1Char(']'));
            // A header without "]" takes the rest of the line as its name, so "[main" still reads
            // as main; "[ main ]" gives " main " and then main once trimmed.
            const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
            // Every header resets the flag, so keys of a later, differently named section are
            // skipped, and a repeated "main" section is searched again.
            inSection = name.compare(aSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines before the first header, and lines without "=", never match.
        if (!inSection || equals < 0) {
            continue;
        }
        // The first match returns at once, so a later duplicate key is ignored.
        if (line.left(equals).trimmed().compare(aKey, Qt::CaseInsensitive) == 0) {
            return Unquoted(line.mid(equals + 1).trimmed());
        }
    }
    return {};
}

TAffiliateLogos ReadAffiliateLogos(const QString& aProgramsFolder) {
    TAffiliateLogos logos;
    const QDir folder(QDir(aProgramsFolder).filePath(kAffiliateFolder));
    const QString fileName = folder.filePath(kAffiliateFile);
    // A missing file is the normal unbranded case and is not logged.
    if (!QFileInfo(fileName).isFile()) {
        return logos;
    }
    QString text;
    try {
        text = LoadStringFromFile(fileName);
    } catch (...) {
        // The program runs unbranded rather than not at all.
        Logger().Warning(QStringLiteral("The branding file \"%1\" could not be read: %2")
                             .arg(fileName, CurrentExceptionMessage()));
        return logos;
    }
    const auto logo = [&](const QString& aKey) {
        const QString value = IniValue(text, kMainSection, aKey);
        // An empty value stays empty instead of becoming the folder's path.
        return value.isEmpty() ? QString() : folder.filePath(value);
    };
    logos.ProductLogoFileName = logo(QStringLiteral("product_logo"));
    logos.CompanyLogoFileName = logo(QStringLiteral("company_logo"));
    return logos;
}
