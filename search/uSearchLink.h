// One request a site engine asks the framework to make: the address without and with its page and
// cache-busting parts, optional form fields (a POST), and which selected place and category of the
// search it belongs to.
#pragma once

#include <QString>
#include <QStringList>

class TSearchLink {
public:
    explicit TSearchLink(const QString& aBaseLink);

    // The request without page. Setting it also sets LinkWithPage (and so LinkWithPageAndRandom).
    const QString& BaseLink() const { return fBaseLink; }
    void SetBaseLink(const QString& aValue);
    // The request for one page; the search URL kept with each result it finds. Setting it also sets
    // LinkWithPageAndRandom.
    const QString& LinkWithPage() const { return fLinkWithPage; }
    void SetLinkWithPage(const QString& aValue);
    // The address actually requested; an engine may append a cache-busting part.
    const QString& LinkWithPageAndRandom() const { return fLinkWithPageAndRandom; }
    void SetLinkWithPageAndRandom(const QString& aValue) { fLinkWithPageAndRandom = aValue; }
    const QString& FullLink() const { return fLinkWithPageAndRandom; }

    // Form fields as name=value lines; when there are any the request is a POST.
    QStringList& PostParams() { return fPostParams; }
    const QStringList& PostParams() const { return fPostParams; }

    // Whether LocationIndex counts in the search's expanded places (true) or its selected places.
    bool ExpandedLocations() const { return fExpandedLocations; }
    void SetExpandedLocations(bool aValue) { fExpandedLocations = aValue; }
    // The request's place, -1 for none.
    int LocationIndex() const { return fLocationIndex; }
    void SetLocationIndex(int aValue) { fLocationIndex = aValue; }
    const QString& ZIPCode() const { return fZIPCode; }
    void SetZIPCode(const QString& aValue) { fZIPCode = aValue; }
    int Distance() const { return fDistance; }
    void SetDistance(int aValue) { fDistance = aValue; }
    // Index into the search's selected categories, -1 for none.
    int CategoryIndex() const { return fCategoryIndex; }
    void SetCategoryIndex(int aValue) { fCategoryIndex = aValue; }
    int PageToDisplay() const { return fPageToDisplay; }
    void SetPageToDisplay(int aValue) { fPageToDisplay = aValue; }
    // Free for the engine.
    const QString& MoreData() const { return fMoreData; }
    void SetMoreData(const QString& aValue) { fMoreData = aValue; }

private:
    QString fBaseLink;
    QString fLinkWithPage;
    QString fLinkWithPageAndRandom;
    QStringList fPostParams;
    bool fExpandedLocations = true;
    int fLocationIndex = -1;
    QString fZIPCode;
    int fDistance = -1;
    int fCategoryIndex = -1;
    int fPageToDisplay = 1;
    QString fMoreData;
};
