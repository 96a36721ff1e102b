// The base of every engine's results parser: it gets one downloaded page, turns it into ads and
// reports each through OnResultParsed, which answers what the search did with it. The base parses
// RSS feeds; engines override Parse for their own pages.
#pragma once

#include "uEntryProperties.h"

#include <QDateTime>
#include <QString>
#include <functional>

class TSearchLink;

// What the search did with one reported ad.
enum TProcessPostResult : int {
    pprAdded,
    pprDiscardedUnknown,
    pprDiscardedAlreadyExists,
    pprDiscardedDateRangeGeneral,
    pprDiscardedNotInLatestDates,
    pprDiscardedActiveFilter,
    pprDiscardedDeletedByUser,
    pprDiscardedIdenticalTitle,
};

// One parsed ad: date text (month abbreviation, a blank and the day, e.g. "Dec 12"; may be empty),
// title, absolute or relative link, price (-1 for none), has-image, the ad's time when the site
// gives one (else a null date-time), description, contact, phone number, image URL and the extra
// properties (or nothing).
using TOnResultParsedEvent = std::function<TProcessPostResult(
    const QString& aDate, const QString& aName, const QString& aLink, double aPrice, bool aHasImage,
    const QDateTime& aLocalDateTime, const QString& aDescription, const QString& aContact,
    const QString& aPhoneNumber, const QString& aImageUrl, const IEntryPropertiesPtr& aEntryProps)>;

class TBaseResultsParser {
public:
    TBaseResultsParser() = default;
    virtual ~TBaseResultsParser() = default;
    TBaseResultsParser(const TBaseResultsParser&) = delete;
    TBaseResultsParser& operator=(const TBaseResultsParser&) = delete;

    // Called for every RSS item before it is reported; engines adjust the fields here.
    virtual void ResultParsedHook(QString& aDate, QString& aTitle, QString& aLink, QString& aPriceText,
                                  bool& aHasImage, QDateTime& aLocalDateTime, QString& aDescription,
                                  QString& aContact, QString& aPhone, QString& aImageUrl);
    // The number of ads found on the page; 0 ends the paging of the request's base link. The base
    // reads the page as an RSS feed.
    virtual int Parse();

    // The requested address, with its cache-busting part.
    const QString& URL() const { return fURL; }
    void SetURL(const QString& aValue) { fURL = aValue; }
    int PageIndex() const { return fPageIndex; }
    void SetPageIndex(int aValue) { fPageIndex = aValue; }
    // The downloaded page.
    const QString& HTML() const { return fHTML; }
    void SetHTML(const QString& aValue) { fHTML = aValue; }
    bool SearchLinkPagesOverflow() const { return fSearchLinkPagesOverflow; }
    void SetSearchLinkPagesOverflow(bool aValue) { fSearchLinkPagesOverflow = aValue; }
    const TOnResultParsedEvent& OnResultParsed() const { return fOnResultParsed; }
    void SetOnResultParsed(TOnResultParsedEvent aEvent) { fOnResultParsed = std::move(aEvent); }
    // The search's own flag, copied before the first request.
    bool OnlyCatListings() const { return fOnlyCatListings; }
    void SetOnlyCatListings(bool aValue) { fOnlyCatListings = aValue; }
    // The request being parsed; valid during Parse.
    TSearchLink* SearchLink() const { return fSearchLink; }
    void SetSearchLink(TSearchLink* aValue) { fSearchLink = aValue; }

    // Counts an engine keeps for the page being parsed; the search thread sets them to 0 before
    // each page and sums them after it.
    int ResultsReallyAdded() const { return fResultsReallyAdded; }
    int DiscardedResultsDueToDateRange() const { return fDiscardedResultsDueToDateRange; }
    int DiscardedResultsOther() const { return fDiscardedResultsOther; }
    void ResetCounters();

    // Whether a link taken from a page may be kept: relative, scheme-relative, http or https. Any
    // other scheme (javascript:, file:, mailto: ...) names nothing the program should open.
    static bool IsWebLink(const QString& aLink);
    // A link as browsers read it: blanks and control characters (C0 and DEL) at either end, and tabs
    // and line breaks anywhere in it, are no part of it.
    static QString TrimmedLink(const QString& aLink);
    // The one rule by which a link taken from a page is made absolute: a link with a scheme of its
    // own ("https://", "http://", but also "javascript:", which IsWebLink then turns away) stays as
    // it is, trimmed as TrimmedLink does;
    // one that begins with "//" takes the scheme of aPageURL, the page it came from ("http:" when
    // that has none); any other is put after "http://" and aHost, with a "/" between them unless the
    // link begins with one.
    static QString AbsoluteLink(const QString& aLink, const QString& aHost, const QString& aPageURL);
    // The host of aURL: the text between its second and third "/" (empty without a second "/").
    static QString HostOf(const QString& aURL);

protected:
    // The default parse of an RSS page; returns the number of items reported. Never raises: an error
    // ends it with the count reached.
    virtual int ParseRssFeed();
    // Reports one ad through OnResultParsed and counts its answer; engines report every ad here.
    TProcessPostResult ReportResult(const QString& aDate, const QString& aName, const QString& aLink,
                                    double aPrice, bool aHasImage, const QDateTime& aLocalDateTime,
                                    const QString& aDescription, const QString& aContact,
                                    const QString& aPhoneNumber, const QString& aImageUrl,
                                    const IEntryPropertiesPtr& aEntryProps);

    int fResultsReallyAdded = 0;
    int fDiscardedResultsDueToDateRange = 0;
    int fDiscardedResultsOther = 0;

private:
    QString fURL;
    int fPageIndex = 0;
    QString fHTML;
    bool fSearchLinkPagesOverflow = false;
    TOnResultParsedEvent fOnResultParsed;
    bool fOnlyCatListings = false;
    TSearchLink* fSearchLink = nullptr;
};
