/*
 * Builds the tree of places or categories from XML and answers questions about it. Each TPlace
 * holds one site place per site, the Craigslist one first and then one from each registered maker
 * in site order. Each site place reads its own child element and its enabled search options, which
 * are looked up by name. TCategories reads a whole file into a flat list that owns every place,
 * sorted by ID for look-ups, and keeps the main categories apart. Makers must be registered before
 * a TPlace is built, or that place lacks those sites.
 */
#include "uPlace.h"

#include "uCraigSitePlace.h"
#include "uExceptions.h"
#include "uReferenceFile.h"
#include "uSearchOptions.h"

#include <algorithm>
#include <map>
#include <mutex>

// Options elements are left out, so only the real items remain, in document order; an element with
// no children gives an empty list.
QList<QDomElement> SiteItemElements(const QDomElement& aElement) {
    QList<QDomElement> items;
    for (const QDomElement& child : ChildElements(aElement)) {
        if (child.tagName() != QLatin1String("options")) {
            items.append(child);
        }
    }
    return items;
}

// ---- TBaseSitePlace ----

TBaseSitePlace::TBaseSitePlace(TPlace* aPlace, TSiteSearchEnum aSite)
    : fPlace(aPlace)
    , fSite(aSite) {}

// Only an empty element named after the site is appended and returned, for the caller to fill.
QDomElement TBaseSitePlace::WriteToXMLNode(QDomElement& aElement) const {
    QDomElement node = aElement.ownerDocument().createElement(GetSiteNodeName());
    aElement.appendChild(node);
    return node;
}

// A null aElement, from a place with no node for this site, has no "options" child, so no options
// are read.
void TBaseSitePlace::FromXMLNode(const QDomElement& aElement, const TSearchOptions* aSearchOptions) {
    const QDomElement options = aElement.firstChildElement(QStringLiteral("options"));
    if (options.isNull()) {
        return;
    }
    for (const QDomElement& child : ChildElements(options)) {
        // A disabled option is passed over before its name is looked up.
        if (child.attribute(QStringLiteral("enabled")) == QLatin1String("false")) {
            continue;
        }
        const QString name = child.text().trimmed();
        const TSearchOption* option = aSearchOptions ? aSearchOptions->GetOptionByName(name) : nullptr;
        if (!option) {
            // Options read before the failing name stay in fSearchOptions. With no aSearchOptions,
            // any enabled option throws.
            throw Exception(QStringLiteral("Could not find search option with name: ") + name);
        }
        fSearchOptions.push_back(option);
    }
}

void TBaseSitePlace::GetSearchOptions(TSearchOptionMap& aOptions) const {
    for (const TSearchOption* option : fSearchOptions) {
        aOptions.insert(option->Name(), option);
    }
}

// ---- TPlace ----

namespace {
// A std::map walks in key order, so every TPlace gets its site places in the enum's order.
struct TSitePlaceMakers {
    std::mutex Mutex;
    std::map<TSiteSearchEnum, TSitePlaceMaker> Makers; // in site order
};
// A function-local static is made on first use, so makers can register from other files' static
// initialisers in any order.
TSitePlaceMakers& SitePlaceMakers() {
    static TSitePlaceMakers makers;
    return makers;
}
} // namespace

void TPlace::RegisterSitePlaceMaker(TSiteSearchEnum aSite, TSitePlaceMaker aMaker) {
    TSitePlaceMakers& makers = SitePlaceMakers();
    const std::lock_guard lock(makers.Mutex);
    // Registering a site again replaces its maker.
    makers.Makers[aSite] = std::move(aMaker);
}

TPlace::TPlace() {
    // Index 0 is always Craigslist, and CraigslistPlace depends on it. A maker registered for
    // ssCraigslist is skipped so that site is not added twice.
    fSitePlaces.push_back(std::make_unique<TCraigSitePlace>(this));
    TSitePlaceMakers& makers = SitePlaceMakers();
    const std::lock_guard lock(makers.Mutex);
    for (const auto& [site, make] : makers.Makers) {
        if (site != ssCraigslist) {
            fSitePlaces.push_back(make(this));
        }
    }
}

TPlace::~TPlace() = default;

TPlace* TPlace::CreateFromXML(const QDomElement& aElement, std::vector<std::unique_ptr<TPlace>>& aAllPlaces,
                              TPlace* aParent, const TSearchOptions* aSearchOptions) {
    auto owned = std::make_unique<TPlace>();
    TPlace* place = owned.get();
    place->fID = ReadIntAttribute(aElement, QStringLiteral("id"));
    place->fParentID = ReadIntAttribute(aElement, QStringLiteral("parent_id"));
    place->fName = aElement.attribute(QStringLiteral("name"));
    place->fZIPCode = aElement.attribute(QStringLiteral("zip_code"));
    place->fLatitude = ReadFloatAttribute(aElement, QStringLiteral("lat"), 0);
    place->fLongitude = ReadFloatAttribute(aElement, QStringLiteral("long"), 0);
    place->fParent = aParent;
    for (const auto& sitePlace : place->fSitePlaces) {
        const QDomElement node = aElement.firstChildElement(sitePlace->GetSiteNodeName());
        // A missing node throws only for sites that need one; other sites get FromXMLNode with a
        // null node.
        if (node.isNull() && sitePlace->IsNodeRequired()) {
            throw Exception(QStringLiteral("The place \"%1\" (id %2, line %3) has no \"%4\" element.")
                                .arg(place->fName)
                                .arg(place->fID)
                                .arg(aElement.lineNumber())
                                .arg(sitePlace->GetSiteNodeName()));
        }
        sitePlace->FromXMLNode(node, aSearchOptions);
    }
    // The parent is stored before its children, so aAllPlaces holds them in pre-order. fChildren
    // keeps raw pointers to places that aAllPlaces owns.
    aAllPlaces.push_back(std::move(owned));
    for (const QDomElement& child : ChildElements(aElement)) {
        if (child.tagName() == QLatin1String("place")) {
            place->fChildren.push_back(CreateFromXML(child, aAllPlaces, place, aSearchOptions));
        }
    }
    return place;
}

void TPlace::GetSearchOptions(const std::set<TSiteSearchEnum>* aAllowedSites,
                              TSearchOptionMap& aOptions) const {
    for (const auto& sitePlace : fSitePlaces) {
        // A null aAllowedSites means every site.
        if (!aAllowedSites || aAllowedSites->count(sitePlace->Site()) > 0) {
            sitePlace->GetSearchOptions(aOptions);
        }
    }
}

bool TPlace::HasChildWithID(bool aIncludeSelf, qint32 aID) const {
    if (aIncludeSelf && fID == aID) {
        return true;
    }
    // Searches the whole subtree depth-first; children are always tested with themselves included.
    return std::any_of(fChildren.begin(), fChildren.end(),
                       [aID](const TPlace* child) { return child->HasChildWithID(true, aID); });
}

bool TPlace::HasParentWithID(bool aIncludeSelf, qint32 aID) const {
    for (const TPlace* place = aIncludeSelf ? this : fParent; place; place = place->fParent) {
        if (place->fID == aID) {
            return true;
        }
    }
    return false;
}

// The appendix follows only the first name: "Boston" with appendix "north" under "Massachusetts"
// gives "Boston (north) - Massachusetts".
QString TPlace::GetPath(const QString& aAppendix) const {
    QString path = fName;
    if (!aAppendix.isEmpty()) {
        path += QStringLiteral(" (") + aAppendix + QLatin1Char(')');
    }
    if (fParent) {
        path += QStringLiteral(" - ") + fParent->GetPath(QString());
    }
    return path;
}

TBaseSitePlace* TPlace::GetPlaceForSite(TSiteSearchEnum aSite) const {
    for (const auto& sitePlace : fSitePlaces) {
        if (sitePlace->Site() == aSite) {
            return sitePlace.get();
        }
    }
    return nullptr;
}

TCraigSitePlace* TPlace::CraigslistPlace() const {
    // The static_cast holds only because the constructor puts a TCraigSitePlace at index 0.
    return static_cast<TCraigSitePlace*>(fSitePlaces[0].get());
}

// ---- TCategories ----

TCategories::TCategories(const QString& aFileName, const TSearchOptions* aSearchOptions) {
    const QDomDocument document = ReadXmlFile(aFileName);
    // Each top-level element becomes a root with a null parent.
    for (const QDomElement& element : ChildElements(document.documentElement())) {
        TPlace* category = TPlace::CreateFromXML(element, fAllCategories, nullptr, aSearchOptions);
        if (category->CraigslistPlace()->PlaceType() == TCraigSitePlace::kMainCategoryType) {
            fMainCategories.push_back(category);
        }
    }
    // Sorting moves only the unique_ptrs, so the pointers in fMainCategories and fChildren stay
    // valid. The sort by ID is what lets GetCategoryByID use a binary search.
    std::stable_sort(fAllCategories.begin(), fAllCategories.end(),
                     [](const auto& a, const auto& b) { return a->ID() < b->ID(); });
    for (std::size_t i = 1; i < fAllCategories.size(); ++i) {
        // After sorting, equal IDs sit next to each other: IDs 3, 5, 5 throw at i = 2.
        if (fAllCategories[i]->ID() == fAllCategories[i - 1]->ID()) {
            throw Exception(QStringLiteral("Duplicate category ID: ") +
                            QString::number(fAllCategories[i]->ID()));
        }
    }
}

TPlace* TCategories::GetCategoryByID(qint32 aID) const {
    // Gives nullptr when no category has aID.
    const auto found = std::lower_bound(fAllCategories.begin(), fAllCategories.end(), aID,
                                        [](const auto& category, qint32 id) { return category->ID() < id; });
    return found != fAllCategories.end() && (*found)->ID() == aID ? found->get() : nullptr;
}
