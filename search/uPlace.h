// Places and categories share one tree of TPlace nodes read from the installed XML files: each node
// has an id, a name, optional coordinates and ZIP code, and one site place per supported site that
// holds what that site needs to search it. TCategories reads "Categories.cur".
#pragma once

#include "uSiteSearchEnum.h"

#include <QDomElement>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class TPlace;
class TSearchOption;
class TSearchOptions;
class TCraigSitePlace;
class TBaseSitePlace;

// Option name to option; a later option of the same name replaces the earlier.
using TSearchOptionMap = QMap<QString, const TSearchOption*>;

// One site's part of a place or category. The site classes add what their engine needs.
class TBaseSitePlace {
public:
    TBaseSitePlace(TPlace* aPlace, TSiteSearchEnum aSite);
    virtual ~TBaseSitePlace() = default;
    TBaseSitePlace(const TBaseSitePlace&) = delete;
    TBaseSitePlace& operator=(const TBaseSitePlace&) = delete;

    // The name of the site's element inside a place element.
    virtual QString GetSiteNodeName() const = 0;
    // Adds an element of that name to aElement and returns it; the site classes add their attributes.
    virtual QDomElement WriteToXMLNode(QDomElement& aElement) const;
    // Reads the site's element: here its "options" child, each enabled child naming one option of
    // aSearchOptions; an unknown name raises "Could not find search option with name: " and the
    // name. The site classes then read their own content.
    virtual void FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions);
    // Whether every place element must carry the site's element.
    virtual bool IsNodeRequired() const { return true; }

    void GetSearchOptions(TSearchOptionMap& aOptions) const;

    TPlace* Place() const { return fPlace; }
    TSiteSearchEnum Site() const { return fSite; }
    const std::vector<const TSearchOption*>& SearchOptions() const { return fSearchOptions; }

private:
    TPlace* fPlace;
    TSiteSearchEnum fSite;
    std::vector<const TSearchOption*> fSearchOptions;
};

// Makes one site's part of a place.
using TSitePlaceMaker = std::function<std::unique_ptr<TBaseSitePlace>(TPlace* aPlace)>;

// A place or category. The trees are built once at start-up and only read afterwards, from any
// thread.
class TPlace {
public:
    // An empty place (ids 0, empty texts, coordinates 0) with its Craigslist site place and the site
    // places of every registered site, in site order.
    TPlace();
    ~TPlace();
    TPlace(const TPlace&) = delete;
    TPlace& operator=(const TPlace&) = delete;

    // Reads a place element: its attributes, its site elements (the five required ones must be
    // there), then its children named "place", recursively; other children are not places. The new
    // place and every place below it are appended to aAllPlaces in pre-order; aAllPlaces owns them.
    // Raises an Exception on a missing or malformed attribute or a missing site element.
    static TPlace* CreateFromXML(const QDomElement& aElement,
                                 std::vector<std::unique_ptr<TPlace>>& aAllPlaces, TPlace* aParent,
                                 const TSearchOptions* aSearchOptions);

    // Adds the options of every site place whose site is in aAllowedSites (all when nullptr).
    void GetSearchOptions(const std::set<TSiteSearchEnum>* aAllowedSites, TSearchOptionMap& aOptions) const;
    // Whether this place (when aIncludeSelf) or any place below it has aID; depth first, pre-order.
    bool HasChildWithID(bool aIncludeSelf, qint32 aID) const;
    // Whether this place (when aIncludeSelf) or any place above it has aID.
    bool HasParentWithID(bool aIncludeSelf, qint32 aID) const;
    // "Name (appendix) - parent path", e.g. "Brooklyn (Park Slope) - New York City - New York".
    QString GetPath(const QString& aAppendix) const;
    // The first site place of aSite, or nullptr.
    TBaseSitePlace* GetPlaceForSite(TSiteSearchEnum aSite) const;

    qint32 ID() const { return fID; }
    qint32 ParentID() const { return fParentID; }
    const QString& Name() const { return fName; }
    const QString& ZIPCode() const { return fZIPCode; }
    double Latitude() const { return fLatitude; }
    double Longitude() const { return fLongitude; }
    TPlace* Parent() const { return fParent; }
    const std::vector<TPlace*>& Children() const { return fChildren; }
    // Craigslist first, then the registered sites in site order.
    const std::vector<std::unique_ptr<TBaseSitePlace>>& SitePlaces() const { return fSitePlaces; }
    // The places tree is Craigslist's, so every place has this one.
    TCraigSitePlace* CraigslistPlace() const;
    // The site place of class T (an engine's own class), or nullptr when its site is not registered.
    template <class T> T* GetSitePlace() const {
        for (const auto& sitePlace : fSitePlaces) {
            if (auto* typed = dynamic_cast<T*>(sitePlace.get())) {
                return typed;
            }
        }
        return nullptr;
    }

    // The site engines register the site places of their sites before the first places are read;
    // a place element must then carry each registered site's element. Registering a site again
    // replaces its maker.
    static void RegisterSitePlaceMaker(TSiteSearchEnum aSite, TSitePlaceMaker aMaker);

private:
    qint32 fID = 0;
    qint32 fParentID = 0;
    QString fName;
    QString fZIPCode;
    double fLatitude = 0;
    double fLongitude = 0;
    std::vector<std::unique_ptr<TBaseSitePlace>> fSitePlaces;
    TPlace* fParent = nullptr;
    std::vector<TPlace*> fChildren;
};

// The categories tree from "Categories.cur". Every child of the document element is a top-level
// category whatever its name; nested categories are "place" elements.
class TCategories {
public:
    // Reads the file; aSearchOptions resolves the options that categories offer. Raises on a file that
    // cannot be read or is not well-formed, on a malformed category, on an unknown option name and on
    // two categories with one id ("Duplicate category ID: " and the id).
    TCategories(const QString& aFileName, const TSearchOptions* aSearchOptions);
    TCategories(const TCategories&) = delete;
    TCategories& operator=(const TCategories&) = delete;

    // The category with that id, or nullptr.
    TPlace* GetCategoryByID(qint32 aID) const;

    // Every category node, sorted by id.
    const std::vector<std::unique_ptr<TPlace>>& AllCategories() const { return fAllCategories; }
    // The top-level categories whose Craigslist place type is 1, in file order.
    const std::vector<TPlace*>& MainCategories() const { return fMainCategories; }

private:
    std::vector<std::unique_ptr<TPlace>> fAllCategories;
    std::vector<TPlace*> fMainCategories;
};

// The item elements of a site element: every child element except "options", which the base reads.
QList<QDomElement> SiteItemElements(const QDomElement& aElement);
