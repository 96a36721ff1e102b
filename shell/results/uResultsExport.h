// Writing results to a delimited text file that spreadsheet programs open: the columns the user
// picked, one line per entry, no quoting (values are cleaned of the separator and line breaks
// instead). Building the lines is free of windows so a worker thread can run it; the columns
// marked "slow" may fetch the ad's page or ask the geocoding service.
#pragma once

#include "uEntry.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

struct TExportOptions {
    bool Date = true;
    bool Caption = true;
    bool Price = true;
    bool Location = true;
    bool Latitude = false;
    bool Longitude = false;
    bool Category = true;
    bool Description = false; // slow
    bool Contact = false;     // slow; with the two kinds of address below
    bool ContactPersonal = false;
    bool ContactCraigslist = false;
    bool PhoneNumber = false; // slow
    bool AdURL = true;
    bool ImageURL = false;     // slow
    bool FavoriteNote = false; // only while favourites are shown
    bool Mileage = false;      // slow
    bool Color = true;
    bool Seller = false; // slow
    bool Zip = false;    // slow
    bool StockNumber = true;
    // Its first character separates the fields; empty: the system's list separator.
    QString Separator;
    bool OnlyNew = false;
    // The decimal separator of prices (the user's locale).
    QLocale Locale;

    bool AnySlowColumn() const {
        return Description || Contact || PhoneNumber || ImageURL || Mileage || Seller || Zip;
    }
};

// Linux has no list-separator setting: ";" where the decimal point is a comma, else ",".
QChar SystemListSeparator(const QLocale& aLocale = QLocale());
// Whether aSeparator may separate the columns of a file whose prices are written in aLocale. Every
// field loses its separators, so only a character that no value of the program holds: a comma, a
// semicolon, a tab or "|", and of these not aLocale's decimal point (a price 12,5 would come out
// "12 5"). Any other character is some value's own: links carry "?", "=", "&", "%", "#", "~" and
// "_", e-mail addresses "@", numbers, dates and times digits, "-", ".", ":" and "+"; the cleaning and
// the formula guard write blanks and apostrophes, and a double quote opens a quoted field.
bool ExportSeparatorAllowed(QChar aSeparator, const QLocale& aLocale = QLocale());
// The separator an export uses for aOptions: the first character typed, or the system's list
// separator when nothing or a character that is not allowed was typed.
QChar ExportSeparator(const TExportOptions& aOptions);

// One field: the separator, CR and LF become blanks, double blanks shrink (two passes), an empty
// value is one blank. With aFromAd, a value a spreadsheet would read as a formula (its first
// character after leading blanks, tabs and double quotes is "=", "+", "-" or "@") gets a leading
// apostrophe so it stays text, and any other value that starts with a double quote is written as a
// quoted field (its quotes doubled), which a spreadsheet reads back as it was: unquoted, a reader
// would take the quote for the start of a field that runs on past the separators. Values the
// program makes itself (prices, coordinates, headers) pass with aFromAd false, so a longitude such
// as -86.8 stays a number.
QString SanitizeExportValue(const QString& aValue, QChar aSeparator, bool aFromAd = true);
// The price rounded to cents (halves to even) in the general format of aLocale, or "---" when not
// above 0.
QString ExportPriceText(double aPrice, const QLocale& aLocale);
// The header texts of the ticked columns, in the file's order.
QStringList ExportHeaders(const TExportOptions& aOptions);

// Fills the lines (header first) from aEntries in their order. aContinue is asked before each entry
// and once its line is made; a false answer ends the export with the lines made before (the line
// being made when the stop came is left out). aProgress (may be empty) hears (entries done,
// entries in all) after each entry. A line that fails to build is left out. aUnreadAds (when
// given) gets the number of lines written for ads whose page, reply panel or ZIP code could not be
// read: their columns read from there are empty.
QStringList ExportToCSV(const std::vector<IEntryPtr>& aEntries, const TExportOptions& aOptions,
                        const std::function<bool()>& aContinue,
                        const std::function<void(int aDone, int aAll)>& aProgress = {},
                        int* aUnreadAds = nullptr);

// Writes the lines, each ended by CR LF, as UTF-8 after its byte-order mark into exactly aFileName (replaced
// as a whole, never left half-written). Raises the reason when it cannot.
void SaveExportLines(const QStringList& aLines, const QString& aFileName);
