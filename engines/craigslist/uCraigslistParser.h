// The results parser of the Craigslist engine: reads a search result page, a category index page or
// an RSS feed and reports every ad in it, with its place, category and coordinates where the page
// gives them.
#pragma once

#include "uBaseResultsParser.h"
#include "uVRegEx.h"

#include <QString>

class TCraigSiteResultsParser : public TBaseResultsParser {
public:
    // Reads the machine's time-zone bias once.
    TCraigSiteResultsParser();

    // The number of ads reported whose answer was not "outside the latest days"; 0 for a page it
    // cannot use. Never raises.
    int Parse() override;

    // The machine's standard time-zone bias in whole hours (truncated), positive west of Greenwich;
    // daylight saving is not applied.
    static int MachineGMTOffset();
    int GMTOffset() const { return fGMTOffset; }
    // Feed times are given in the machine's standard local time; tests set another zone here.
    void SetGMTOffset(int aHours) { fGMTOffset = aHours; }

private:
    // What one result row gives.
    struct TResultRow {
        QString Date;
        QString Title;
        QString Link;
        QString PriceText;
        QString Location;
        QString Category;
        QString Latitude;
        QString Longitude;
        QString ImageUrl;
        bool HasImage = false;
    };

    int ParseSearchResults();
    int ParseCategoryListings();
    // Parses and reports every row of aText between aFrom and aTo (0-based, aTo excluded) as if
    // that part were the whole text; aDate, when not empty, replaces the rows' own dates.
    int ParseRows(const QString& aText, qsizetype aFrom, qsizetype aTo, const QString& aRowPattern,
                  const QString& aDate);
    TResultRow ParseResultRow(const QString& aRow);
    int ParseRssResults();
    QString ExtractImageUrl(const QString& aRow);
    // Reports a row; 1 when it counts towards Parse's result.
    int ReportRow(const TResultRow& aRow);
    // Group aGroup of the first match of aPattern in aText (with the case-less, single-line regex),
    // or empty.
    QString FirstMatch(const QString& aPattern, const QString& aText, int aGroup = 1);

    int fGMTOffset;
    TVRegEx fRegExQueryListings;
    TVRegEx fRegExpDateBlock;
    TVRegEx fRegExImageUrl;
    TVRegEx fRe;
};
