/*
 * Builds the lines of an export one entry at a time from a single column table, where each column
 * has its option flag, header, ad-or-program origin and value function. ExportHeaders and
 * ExportToCSV both walk that table, so headers and fields keep the same order. Every field passes
 * through SanitizeExportValue with the separator chosen by ExportSeparator. The value functions
 * may read the ad's page; a throw from one of them drops only that entry's line, and
 * TAdReadFailures counts the lines built from unread pages. SaveExportLines then writes the
 * finished lines in one go.
 */
#include "uResultsExport.h"

#include "uAdReadFailures.h"
#include "uAdTextUtils.h"
#include "uEntryProperties.h"
#include "uExceptions.h"
#include "uPlace.h"

#include <QSaveFile>
#include <cmath>

namespace {

const QString kNoPrice = QStringLiteral("---");

// The text the slow columns read: the reply panel of a Craigslist ad, the page of any other.
TEntryText ReadEntryText(IEntry& aEntry) {
    return aEntry.GetFromSite() == ssCraigslist ? aEntry.ReadEntryContactInfoText() : aEntry.ReadEntryText();
}

QString EntryText(IEntry& aEntry) {
    return ReadEntryText(aEntry).Text;
}

QString Property(IEntry& aEntry, const QString& aKey) {
    const IEntryPropertiesPtr properties = aEntry.GetEntryProperties();
    return properties ? properties->GetPropValue(aKey) : QString();
}

// The stored contact comes first, and only without one is the ad's text read and searched. An
// address found that way is then kept only if its kind is ticked: a relay address needs
// ContactCraigslist, any other address needs ContactPersonal.
QString EmailField(IEntry& aEntry, const TExportOptions& aOptions) {
    QString address = aEntry.GetContact();
    if (address.isEmpty()) {
        const QString text = EntryText(aEntry);
        if (!text.isEmpty()) {
            address = GetEntryEmail(aEntry, text);
        }
    }
    if (address.isEmpty()) {
        return {};
    }
    const bool relay = IsCraigslistEmailAddress(address);
    return (relay ? aOptions.ContactCraigslist : aOptions.ContactPersonal) ? address : QString();
}

QString SellerField(IEntry& aEntry) {
    const IEntryPropertiesPtr properties = aEntry.GetEntryProperties();
    if (!properties) {
        return {};
    }
    if (properties->HasProp(QStringLiteral("seller"))) {
        return properties->GetPropValue(QStringLiteral("seller"));
    }
    const TEntryText text = ReadEntryText(aEntry);
    // A read that failed or was cut short by "cancel" tells nothing of the seller: the ad is read
    // again when the seller is next asked for.
    if (!text.Read) {
        return {};
    }
    const QString seller = GetEntrySeller(aEntry, text.Text);
    // Stored in the entry's properties, so a later ask finds it with HasProp and reads no page.
    properties->SetPropValue(QStringLiteral("seller"), seller);
    return seller;
}

QString Coordinate(IEntry& aEntry, bool aLatitude) {
    const TPlace* place = aEntry.GetPlace();
    if (place == nullptr) {
        return {};
    }
    const double value = aLatitude ? place->Latitude() : place->Longitude();
    // A coordinate of exactly 0 counts as unknown and gives an empty field.
    return value != 0 ? QString::number(value, 'g', 15) : QString();
}

// One column: whether it is ticked, its header, whether its value comes from the ad, its value.
struct TColumn {
    // A pointer to one of TExportOptions' flags, so aOptions.*Ticked tells whether this column is
    // written.
    bool TExportOptions::*Ticked;
    const char* Header;
    bool FromAd;
    std::function<QString(IEntry&, const TExportOptions&)> Value;
};

const std::vector<TColumn>& Columns() {
    // The order of this list is the order of the file's columns. Price, Latitude and Longitude are
    // marked as not from the ad, so a value such as -86.8 is not guarded as a formula.
    static const std::vector<TColumn> columns = {
        {&TExportOptions::Date, "Date", true, [](IEntry& e, const TExportOptions&) { return e.GetDate(); }},
        {&TExportOptions::Caption, "Caption", true,
         [](IEntry& e, const TExportOptions&) { return e.GetName(); }},
        {&TExportOptions::Price, "Price", false,
         [](IEntry& e, const TExportOptions& o) { return ExportPriceText(e.GetPrice(), o.Locale); }},
        {&TExportOptions::Location, "Location", true,
         [](IEntry& e, const TExportOptions&) { return e.GetLocationString(); }},
        {&TExportOptions::Latitude, "Latitude", false,
         [](IEntry& e, const TExportOptions&) { return Coordinate(e, true); }},
        {&TExportOptions::Longitude, "Longitude", false,
         [](IEntry& e, const TExportOptions&) { return Coordinate(e, false); }},
        {&TExportOptions::Category, "Category", true,
         [](IEntry& e, const TExportOptions&) { return e.GetCategoryString(); }},
        {&TExportOptions::Description, "Description", true,
         [](IEntry& e, const TExportOptions&) {
             const QString stored = e.GetDescription();
             // A stored description is used as it is; only an empty one is worked out from the
             // entry's text.
             return stored.isEmpty() ? GetEntryDescription(e, e.GetEntryText()) : stored;
         }},
        {&TExportOptions::Contact, "Email address", true, EmailField},
        {&TExportOptions::PhoneNumber, "Phone number", true,
         [](IEntry& e, const TExportOptions&) {
             const QString stored = e.GetPhoneNumber();
             // A stored phone number is used as it is; only an empty one is looked up.
             return stored.isEmpty() ? GetEntryPhoneNumber(e) : stored;
         }},
        {&TExportOptions::AdURL, "Ad URL", true,
         [](IEntry& e, const TExportOptions&) { return e.GetLink(); }},
        {&TExportOptions::ImageURL, "Image URL", true,
         [](IEntry& e, const TExportOptions&) { return GetEntryImageURLs(e, e.GetEntryText()); }},
        {&TExportOptions::FavoriteNote, "Note (for favorites)", true,
         [](IEntry& e, const TExportOptions&) {
             // Only entries that are favourites carry a note; any other entry gives an empty
             // field.
             const auto* favourite = dynamic_cast<const IFavorite*>(&e);
             return favourite != nullptr ? favourite->GetNote() : QString();
         }},
        {&TExportOptions::Mileage, "Odometer", true,
         [](IEntry& e, const TExportOptions&) { return GetEntryMileage(e); }},
        {&TExportOptions::Color, "Color", true,
         [](IEntry& e, const TExportOptions&) { return Property(e, QStringLiteral("color")); }},
        {&TExportOptions::Seller, "Contact name", true,
         [](IEntry& e, const TExportOptions&) { return SellerField(e); }},
        {&TExportOptions::Zip, "ZIP code", true,
         [](IEntry& e, const TExportOptions&) { return GetEntryZipCode(e); }},
        {&TExportOptions::StockNumber, "Stock #", true,
         [](IEntry& e, const TExportOptions&) { return Property(e, QStringLiteral("stock_number")); }},
    };
    return columns;
}

// A spreadsheet runs ad text such as "=HYPERLINK(...)" as a formula, and it looks past leading
// blanks and tabs, and past the double quotes that open a quoted field, to find the "=".
bool StartsLikeAFormula(const QString& aValue) {
    static const QString kSkipped = QStringLiteral(" \t\"");
    static const QString kFormulaStarts = QStringLiteral("=+-@");
    // Example: for `  "=SUM(A1)` the blanks and the quote are skipped and '=' answers true.
    // "Hello" answers false at 'H'. A value of only blanks, tabs and quotes answers false.
    for (const QChar c : aValue) {
        if (!kSkipped.contains(c)) {
            return kFormulaStarts.contains(c);
        }
    }
    return false;
}

} // namespace

QChar SystemListSeparator(const QLocale& aLocale) {
    // Example: a locale with decimal point "," gets ';', and one with "." gets ','.
    return aLocale.decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
}

bool ExportSeparatorAllowed(QChar aSeparator, const QLocale& aLocale) {
    // A short list, not a list of refusals: whatever else the user types may turn up in a value.
    static const QString kSeparators = QStringLiteral(",;\t|");
    // Example: a tab is always allowed. A comma is refused where the decimal point is a comma, and
    // then ';' or the system separator is used instead.
    return kSeparators.contains(aSeparator) && !aLocale.decimalPoint().contains(aSeparator);
}

QChar ExportSeparator(const TExportOptions& aOptions) {
    // Only the first character typed counts, so "; " separates by ';'.
    if (!aOptions.Separator.isEmpty() && ExportSeparatorAllowed(aOptions.Separator.at(0), aOptions.Locale)) {
        return aOptions.Separator.at(0);
    }
    return SystemListSeparator(aOptions.Locale);
}

QString SanitizeExportValue(const QString& aValue, QChar aSeparator, bool aFromAd) {
    QString value = aValue;
    // Separators and line breaks become blanks first, so the blanks they leave shrink with the
    // rest.
    value.replace(aSeparator, QLatin1Char(' '));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Each pass replaces pairs that do not overlap. Four blanks become two and then one; five
    // become three and then two.
    for (int pass = 0; pass < 2; ++pass) {
        value.replace(QStringLiteral("  "), QStringLiteral(" "));
    }
    if (value.isEmpty()) {
        return QStringLiteral(" ");
    }
    // The formula test runs first, so `"=1"` gets an apostrophe rather than quoting.
    if (aFromAd && StartsLikeAFormula(value)) {
        value.prepend(QLatin1Char('\''));
    } else if (aFromAd && value.startsWith(QLatin1Char('"'))) {
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        value = QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

QString ExportPriceText(double aPrice, const QLocale& aLocale) {
    if (!(aPrice > 0)) {
        return kNoPrice;
    }
    // Example: 19.999 becomes 1999.9, which nearbyint rounds to 2000, giving 20 and the text "20".
    const double rounded = std::nearbyint(aPrice * 100.0) / 100.0;
    QLocale locale = aLocale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(rounded, 'g', 15);
}

QStringList ExportHeaders(const TExportOptions& aOptions) {
    QStringList headers;
    for (const TColumn& column : Columns()) {
        if (aOptions.*column.Ticked) {
            headers << QString::fromLatin1(column.Header);
        }
    }
    return headers;
}

QStringList ExportToCSV(const std::vector<IEntryPtr>& aEntries, const TExportOptions& aOptions,
                        const std::function<bool()>& aContinue,
                        const std::function<void(int aDone, int aAll)>& aProgress, int* aUnreadAds) {
    // Picked once, so every line of this export uses the same separator.
    const QChar separator = ExportSeparator(aOptions);
    int unread = 0;
    QStringList lines;
    QStringList header;
    for (const QString& text : ExportHeaders(aOptions)) {
        // The headers are the program's own text, so they are not guarded as formulas.
        header << SanitizeExportValue(text, separator, false);
    }
    lines << header.join(separator);
    const int all = static_cast<int>(aEntries.size());
    for (int i = 0; i < all; ++i) {
        if (aContinue && !aContinue()) {
            break;
        }
        const IEntryPtr& entry = aEntries[static_cast<size_t>(i)];
        // A null entry, or with OnlyNew an entry that is not new, writes no line but still counts
        // toward progress.
        if (entry && !(aOptions.OnlyNew && !entry->GetNew())) {
            QStringList fields;
            bool made = true;
            // A fresh object for each entry; its count after the columns decides whether this line
            // counts as unread.
            const TAdReadFailures failures;
            try {
                for (const TColumn& column : Columns()) {
                    if (aOptions.*column.Ticked) {
                        fields << SanitizeExportValue(column.Value(*entry, aOptions), separator,
                                                      column.FromAd);
                    }
                }
            } catch (...) {
                // A line that cannot be made is left out; the others still go.
                made = false;
            }
            // A stop that came while the line was made cut its page reads short: the line would go
            // out with those fields empty, so it is left out.
            if (aContinue && !aContinue()) {
                break;
            }
            if (made) {
                lines << fields.join(separator);
                // Only lines that were written are counted.
                unread += failures.Count() > 0 ? 1 : 0;
            }
        }
        if (aProgress) {
            // Reported for skipped entries too, so aDone reaches aAll when nothing stopped the
            // export.
            aProgress(i + 1, all);
        }
    }
    if (aUnreadAds != nullptr) {
        *aUnreadAds = unread;
    }
    return lines;
}

void SaveExportLines(const QStringList& aLines, const QString& aFileName) {
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(aFileName, file.errorString()));
    }
    // The byte-order mark first: spreadsheets read the file as UTF-8 only when it says so.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : aLines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    // With a short write, || skips commit, and the QSaveFile is destroyed without committing,
    // which leaves any existing file untouched.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(aFileName, file.errorString()));
    }
}
