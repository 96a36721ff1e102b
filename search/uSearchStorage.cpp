// How a search is kept in the object store: one "search" object with its properties and children,
// and rows of the "entries" table for its results and favourites. Includes the reading of searches
// stored by older versions (old criteria, older favourites and deleted results).
#include "uBaseSiteSearch.h"
#include "uFilter.h"
#include "uLogger.h"
#include "uObjectsStorage.h"
#include "uOleDate.h"
#include "uSearch.h"
#include "uTextUtils.h"
#include "uUser.h"

#include <algorithm>
#include <optional>

namespace {
// Object types and property names the search is kept under; renaming one leaves searches already
// stored unread under the old name.
const QString kSearchType = QStringLiteral("search");
const QString kLocations = QStringLiteral("search_locations");
const QString kLocationId = QStringLiteral("loc_id");
const QString kCategories = QStringLiteral("search_categories");
const QString kCategoryId = QStringLiteral("cat_id");
// Older versions kept favourites as children of this object; a save deletes it, and while it
// exists LoadFavourites reads only it and not the favourite rows.
const QString kOldFavourites = QStringLiteral("favourites");
const QString kOldFavourite = QStringLiteral("fav");
const QString kSiteSearches = QStringLiteral("site_searches");
const QString kSiteSearch = QStringLiteral("site_search");
const QString kFilter = QStringLiteral("filter");
const QString kDeletedResults = QStringLiteral("deleted_results");

// A stored date-time; 0 is none.
QDateTime StoredDateTime(TObjectsStorage& aStorage, qint32 aID, const QString& aName) {
    // A stored 0 gives an invalid QDateTime; DateTimeToStored below maps an invalid one back to 0,
    // so "none" round-trips.
    const double value = aStorage.GetObjectPropFloat(aID, aName, 0);
    return value == 0 ? QDateTime() : OleDateToDateTime(value);
}

double DateTimeToStored(const QDateTime& aValue) {
    return aValue.isValid() ? DateTimeToOleDate(aValue) : 0;
}

// QString equality treats null and empty as equal, so removeAll drops every empty line and the
// caller never adds an empty address, link or script name.
QStringList NonEmptyLines(const QString& aText) {
    QStringList lines = SplitTextLines(aText);
    lines.removeAll(QString());
    return lines;
}

// The "entries" rows of one search and type, oldest first, each with its rowid. Favourites and
// older deleted links are few among all searches' rows, while one search may hold 100,000 results:
// those are found through the type, results through the search.
TSQLiteStatement SelectRows(TSQLiteDatabase& aDB, qint32 aSearchID, const QString& aType) {
    // The unary plus on search_id stops SQLite from using an index on that column for the
    // non-result types, so the planner looks them up through the type instead; results keep the
    // plain column.
    TSQLiteStatement select = aDB.Prepare(
        aType == kEntryTypeSearchResult ? QStringLiteral("select rowid, * from entries where search_id = "
                                                         ":pSearchId and type = :pType order by rowid")
                                        : QStringLiteral("select rowid, * from entries where +search_id = "
                                                         ":pSearchId and type = :pType order by rowid"));
    select.BindInt(QStringLiteral(":pSearchId"), aSearchID);
    select.BindText(QStringLiteral(":pType"), aType);
    return select;
}

// How far a save of all rows asks ahead for the entries' memory: a row takes some microseconds,
// far longer than a read from memory, so the next one is enough for its texts and the one after
// for the entry itself, whose fields say where the texts are.
constexpr std::size_t kRowsAhead = 2;

// Called for an entry aDistance rows ahead of the one being written: at kRowsAhead (2) its fields
// are fetched, at any other distance its texts, which the fields already fetched two rows earlier
// locate.
void PrefetchRow(const IEntry& aEntry, std::size_t aDistance) {
    if (aDistance == kRowsAhead) {
        aEntry.PrefetchRowFields();
    } else {
        aEntry.PrefetchRowTexts();
    }
}

// The same choice of index as SelectRows: deleting a search's few favourites or older deleted links
// must not walk its 100,000 results.
void DeleteRows(TSQLiteDatabase& aDB, qint32 aSearchID, const QString& aType) {
    // Only favourites and results are deleted this way by the search itself; DeleteFromDB and
    // Clone delete every row of the search with one statement.
    TSQLiteStatement statement = aDB.Prepare(
        aType == kEntryTypeSearchResult
            ? QStringLiteral("delete from entries where search_id = :pSearchId and type = :pType")
            : QStringLiteral("delete from entries where +search_id = :pSearchId and type = :pType"));
    statement.BindInt(QStringLiteral(":pSearchId"), aSearchID);
    statement.BindText(QStringLiteral(":pType"), aType);
    statement.Exec();
}
} // namespace

TObjectsStorage& TSearch::Storage() const {
    // Every load without an explicit store, every save, delete and clone goes through here, so a
    // search made without a store fails on first use rather than at construction.
    if (!fServices->Storage) {
        throw Exception(QStringLiteral("The search \"%1\" has no store to be kept in.").arg(FName));
    }
    return *fServices->Storage;
}

bool TSearch::Saved() const {
    // An id is positive only after a save assigned one or a load set it; Clone resets its copy to
    // 0, so a clone counts as unsaved.
    const TVLock lock(fCriticalSection);
    return fID > 0;
}

// ---- Loading

std::shared_ptr<TSearch> TSearch::Create(std::shared_ptr<const TSearchServices> aServices, qint32 aObjectID) {
    // Loads from the session's own store, so the rows read are remembered and the first save
    // writes only what changed.
    auto search = std::make_shared<TSearch>(TPrivate{}, std::move(aServices));
    search->LoadFromDB(aObjectID);
    return search;
}

std::shared_ptr<TSearch> TSearch::CreateFrom(std::shared_ptr<const TSearchServices> aServices,
                                             TObjectsStorage& aLoadFrom, qint32 aObjectID) {
    // Loading from another store keeps no row ids (see below), so the first save into the search's
    // own store writes every row anew.
    auto search = std::make_shared<TSearch>(TPrivate{}, std::move(aServices));
    search->LoadFromDB(aLoadFrom, aObjectID);
    return search;
}

void TSearch::LoadFromDB(qint32 aObjectID) {
    LoadFromDB(Storage(), aObjectID);
}

void TSearch::LoadFromDB(TObjectsStorage& storage, qint32 aObjectID) {
    // One read of the file for the search's hundred statements, rather than a lock and a check of
    // the file for each; and the rows read are the ones a save will find. The store's transaction
    // comes before the search's lock.
    TObjectsStorageTransaction reading(storage, true);
    const TVLock lock(fCriticalSection);
    // The id is set first because every Load step below reads through fID.
    fID = aObjectID;
    LoadProperties(storage);
    // The alert reads its part right after the properties; a search without an alert factory skips
    // it.
    if (fAlert) {
        fAlert->FromDB(storage, fID);
    }
    LoadPlacesAndCategories(storage);
    LoadFavourites(storage);
    LoadResults(storage);
    // Row ids are kept only when reading the search's own store: a save always writes to that
    // store, so ids from another store could never be matched against it.
    if (&storage == fServices->Storage) {
        std::vector<qint64> rowIds;
        rowIds.reserve(fFavourites.size() + std::size_t(fSearchResults.Size()));
        for (const IFavoritePtr& favourite : fFavourites) {
            // Only favourites with a row id above 0 are kept; favourites read from the older child
            // objects have no row in "entries" to track.
            if (favourite->StoredRowId() > 0) {
                rowIds.push_back(favourite->StoredRowId());
            }
        }
        fSearchResults.ForEach(
            [&rowIds](const IEntryPtr& aEntry) { rowIds.push_back(aEntry->StoredRowId()); });
        KeepStoredRows(storage, std::move(rowIds));
    }
    // Read after the results and the kept rows; LoadDeletedResults reads only the deleted links.
    LoadDeletedResults(storage);
    LoadSiteSearches(storage);
    // The filter object is looked up by its type under the search; a search stored without one
    // keeps its filter as constructed.
    if (const TDBObjectPtr filter = storage.GetObject(kFilter, fID)) {
        fFilter->FromDB(storage, filter->ID());
    }
    // Options come last because a search without a property container converts fOldCriteria, which
    // LoadProperties filled above.
    LoadOptions(storage);
    reading.Commit();
}

void TSearch::LoadProperties(TObjectsStorage& aStorage) {
    const qint32 id = fID;
    // Each read passes the field's current value as default, so a property missing from an older
    // store leaves the field as constructed.
    fUserId = aStorage.GetObjectPropInt(id, QStringLiteral("user_id"), fUserId);
    FName = aStorage.GetObjectPropText(id, QStringLiteral("name"), FName);
    fKeywords = aStorage.GetObjectPropText(id, QStringLiteral("pos_keywords"), fKeywords);
    fNonValidatedKeywords = fKeywords;
    fBackpageKeywords =
        aStorage.GetObjectPropText(id, QStringLiteral("backpage_keywords"), fBackpageKeywords);
    FOnlySearchTitles = aStorage.GetObjectPropBool(id, QStringLiteral("only_titles"), FOnlySearchTitles);
    FHasImage = aStorage.GetObjectPropBool(id, QStringLiteral("has_image"), FHasImage);
    fOnlyCatListings = aStorage.GetObjectPropBool(id, QStringLiteral("only_cat_listings"), fOnlyCatListings);
    fOnlySearchTopLevelLocations = aStorage.GetObjectPropBool(id, QStringLiteral("only_top_level_locations"),
                                                              fOnlySearchTopLevelLocations);
    fZIPCode = aStorage.GetObjectPropText(id, QStringLiteral("zip_code"), fZIPCode);
    fDistance = aStorage.GetObjectPropInt(id, QStringLiteral("distance"), fDistance);
    fDateFrom = StoredDateTime(aStorage, id, QStringLiteral("date_from"));
    fDateTo = StoredDateTime(aStorage, id, QStringLiteral("date_to"));

    // Newer stores keep the last-days flag and count; an older store has only the today flag,
    // which means the last 1 day. With neither, both fields stay as they were.
    if (aStorage.ObjectPropExists(id, QStringLiteral("do_search_last_days"))) {
        fDoSearchLastDays = aStorage.GetObjectPropBool(id, QStringLiteral("do_search_last_days"), false);
        fNumberOfLastDaysToSearch =
            aStorage.GetObjectPropInt(id, QStringLiteral("number_of_last_days_to_search"), -1);
    } else if (aStorage.GetObjectPropBool(id, QStringLiteral("todays_only"), false)) {
        fDoSearchLastDays = true;
        fNumberOfLastDaysToSearch = 1;
    }
    fNumberOfDaysOldToSearch =
        aStorage.GetObjectPropInt(id, QStringLiteral("number_of_days_old_to_search"), 0);

    // The old criteria are read here but never written back; LoadOptions turns them into options
    // when the search has no property container.
    fOldCriteria.PersonalsMinAge = aStorage.GetObjectPropInt(id, QStringLiteral("personals_min_age"), 0);
    fOldCriteria.PersonalsMaxAge = aStorage.GetObjectPropInt(id, QStringLiteral("personals_max_age"), 0);
    fOldCriteria.HousingMinRent = aStorage.GetObjectPropFloat(id, QStringLiteral("housing_min_rent"), 0);
    fOldCriteria.HousingMaxRent = aStorage.GetObjectPropFloat(id, QStringLiteral("housing_max_rent"), 0);
    fOldCriteria.HousingBedrooms = aStorage.GetObjectPropInt(id, QStringLiteral("housing_bathrooms"), 0);
    fOldCriteria.HousingCats = aStorage.GetObjectPropBool(id, QStringLiteral("housing_cats"), false);
    fOldCriteria.HousingDogs = aStorage.GetObjectPropBool(id, QStringLiteral("housing_dogs"), false);
    fOldCriteria.ForSaleMinPrice = aStorage.GetObjectPropFloat(id, QStringLiteral("for_sale_min_price"), 0);
    fOldCriteria.ForSaleMaxPrice = aStorage.GetObjectPropFloat(id, QStringLiteral("for_sale_max_price"), 0);
    fOldCriteria.JobsTelecommute = aStorage.GetObjectPropBool(id, QStringLiteral("jobs_telecommute"), false);
    fOldCriteria.JobsContract = aStorage.GetObjectPropBool(id, QStringLiteral("jobs_contract"), false);
    fOldCriteria.JobsInternship = aStorage.GetObjectPropBool(id, QStringLiteral("jobs_internship"), false);
    fOldCriteria.JobsPartTime = aStorage.GetObjectPropBool(id, QStringLiteral("jobs_part_time"), false);
    fOldCriteria.JobsNonProfit = aStorage.GetObjectPropBool(id, QStringLiteral("jobs_non_profit"), false);

    FAllThese = aStorage.GetObjectPropText(id, QStringLiteral("adv_all_these"), FAllThese);
    FExact = aStorage.GetObjectPropText(id, QStringLiteral("adv_exact"), FExact);
    FOR1 = aStorage.GetObjectPropText(id, QStringLiteral("adv_or1"), FOR1);
    FOR2 = aStorage.GetObjectPropText(id, QStringLiteral("adv_or2"), FOR2);
    FOR3 = aStorage.GetObjectPropText(id, QStringLiteral("adv_or3"), FOR3);
    FNoneOfThese = aStorage.GetObjectPropText(id, QStringLiteral("adv_none_of_these"), FNoneOfThese);
    FEntrySelected = aStorage.GetObjectPropText(id, QStringLiteral("entry_selected"), FEntrySelected);
    FShowPreview = aStorage.GetObjectPropBool(id, QStringLiteral("show_preview"), FShowPreview);
    FPreviewHeightRatio = static_cast<float>(
        aStorage.GetObjectPropFloat(id, QStringLiteral("preview_height_ratio"), FPreviewHeightRatio));
    fPagesCount = aStorage.GetObjectPropInt(id, QStringLiteral("pages_count"), fPagesCount);
    fClearOldResults = aStorage.GetObjectPropBool(id, QStringLiteral("clear_old_results"), fClearOldResults);
    fOmitResultsWithIdenticalTitles = aStorage.GetObjectPropBool(id, QStringLiteral("omit_identical_titles"),
                                                                 fOmitResultsWithIdenticalTitles);
    fNewResultsAvailable.Available = aStorage.GetObjectPropBool(id, QStringLiteral("new_results_available"),
                                                                fNewResultsAvailable.Available);
    fGroupResultsBy = aStorage.GetObjectPropInt(id, QStringLiteral("group_results_by"), fGroupResultsBy);

    // The property name is used as it stands; SaveProperties writes under the same spelling, and
    // the two must match.
    fNotificationsWereSentAt = StoredDateTime(aStorage, id, QStringLiteral("notofications_were_sent_at"));
    fOrder = aStorage.GetObjectPropInt(id, QStringLiteral("order"), fOrder);
    // Cleared first so that loading into a search that already holds addresses does not merge two
    // lists.
    fIgnoredEmailAddresses->Clear();
    for (const QString& address :
         NonEmptyLines(aStorage.GetObjectPropText(id, QStringLiteral("ignored_email_addresses")))) {
        fIgnoredEmailAddresses->Add(address);
    }
    fAutoScriptNames = NonEmptyLines(aStorage.GetObjectPropText(id, QStringLiteral("autoScripts")));
    // Searches stored before the flag existed are the user's own.
    fIsTrusted = aStorage.GetObjectPropBool(id, QStringLiteral("trusted"), true);
}

void TSearch::LoadPlacesAndCategories(TObjectsStorage& aStorage) {
    // Each child holds a place id as text; an id that does not parse, is below 1, or names no
    // known place is dropped, and with no Places service every place is dropped. For example " 42
    // " trims to 42 and is kept if place 42 exists.
    FCompressedLocations.clear();
    if (const TDBObjectPtr locations = aStorage.GetObject(kLocations, fID)) {
        for (const TDBObjectPtr& item : aStorage.GetObjects(kLocationId, locations->ID())) {
            bool ok = false;
            const qint32 id = item->Data().trimmed().toInt(&ok);
            TPlace* place =
                ok && id >= 1 && fServices->Places ? fServices->Places->GetPlaceByID(id) : nullptr;
            if (place) {
                FCompressedLocations.push_back(place);
            }
        }
    }
    // Set after every load, whether or not any place was read, so code reading the places treats
    // the list as new.
    FLocationsChanged = true;
    FCategories.clear();
    if (const TDBObjectPtr categories = aStorage.GetObject(kCategories, fID)) {
        // Category ids are not range-checked; only a failed parse, a missing Categories service or
        // an unknown id drops one.
        for (const TDBObjectPtr& item : aStorage.GetObjects(kCategoryId, categories->ID())) {
            bool ok = false;
            const qint32 id = item->Data().trimmed().toInt(&ok);
            TPlace* category =
                ok && fServices->Categories ? fServices->Categories->GetCategoryByID(id) : nullptr;
            if (category) {
                FCategories.push_back(category);
            }
        }
    }
}

void TSearch::LoadFavourites(TObjectsStorage& aStorage) {
    fFavourites.clear();
    // When the older object exists its children are the only source and the favourite rows are not
    // read; SaveToDB deletes this object, so after one save the rows take over.
    if (const TDBObjectPtr older = aStorage.GetObject(kOldFavourites, fID)) {
        for (const TDBObjectPtr& item : aStorage.GetObjects(kOldFavourite, older->ID())) {
            // A favourite that cannot be read is logged and skipped, and the others are still
            // read.
            try {
                fFavourites.push_back(std::make_shared<TFavourite>(weak_from_this(), aStorage, item->ID()));
            } catch (...) {
                Logger().Error(
                    QStringLiteral("A favourite of the search \"%1\" could not be read and was skipped: %2")
                        .arg(FName, CurrentExceptionMessage()));
            }
        }
        return;
    }
    TSQLiteStatement rows = SelectRows(aStorage.SQLLiteDB(), fID, kEntryTypeFavorite);
    const TEntryColumns columns(rows);
    while (rows.Step()) {
        try {
            fFavourites.push_back(std::make_shared<TFavourite>(weak_from_this(), rows, columns));
        } catch (...) {
            Logger().Error(
                QStringLiteral("A favourite of the search \"%1\" could not be read and was skipped: %2")
                    .arg(FName, CurrentExceptionMessage()));
        }
    }
}

void TSearch::LoadResults(TObjectsStorage& aStorage) {
    TSQLiteStatement rows = SelectRows(aStorage.SQLLiteDB(), fID, kEntryTypeSearchResult);
    const TEntryColumns columns(rows);
    int skipped = 0;
    // The lock is taken before Step so that stepping and the entry's column reads all happen under
    // one hold of the connection.
    while (true) {
        // Held once for the row: each of its twenty column reads would take the connection again.
        const TSQLiteConnectionLock rowLock(aStorage.SQLLiteDB().Handle());
        if (!rows.Step()) {
            break;
        }
        try {
            AddResult(std::make_shared<TEntry>(weak_from_this(), rows, columns));
        } catch (...) {
            // One unreadable row must not hide the rows after it: the next save would drop them all.
            if (skipped++ == 0) {
                Logger().Error(
                    QStringLiteral("A result of the search \"%1\" could not be read and was skipped: %2")
                        .arg(FName, CurrentExceptionMessage()));
            }
        }
    }
    if (skipped > 1) {
        Logger().Error(QStringLiteral("%1 results of the search \"%2\" could not be read and were skipped.")
                           .arg(skipped)
                           .arg(FName));
    }
}

void TSearch::LoadDeletedResults(TObjectsStorage& aStorage) {
    fDeletedResults->Clear();
    // When the property is absent, the store is older and kept deleted links as rows; those are
    // read and unescaped. Links from the property are added in either case.
    if (!aStorage.ObjectPropExists(fID, kDeletedResults)) {
        TSQLiteStatement rows = SelectRows(aStorage.SQLLiteDB(), fID, kEntryTypeDeletedResult);
        while (rows.Step()) {
            try {
                fDeletedResults->Add(UnEscapeSQL(rows.ColumnText(QStringLiteral("link"))));
            } catch (...) {
                Logger().Error(QStringLiteral("A deleted link of the search \"%1\" could not be read: %2")
                                   .arg(FName, CurrentExceptionMessage()));
            }
        }
    }
    for (const QString& link : NonEmptyLines(aStorage.GetObjectPropText(fID, kDeletedResults))) {
        fDeletedResults->Add(link);
    }
}

void TSearch::LoadSiteSearches(TObjectsStorage& aStorage) {
    const TDBObjectPtr siteSearches = aStorage.GetObject(kSiteSearches, fID);
    if (!siteSearches) {
        return;
    }
    for (const TDBObjectPtr& item : aStorage.GetObjects(kSiteSearch, siteSearches->ID())) {
        // A missing or unknown site number (-1 by default) is skipped, as is a site for which the
        // search has no engine.
        const qint32 site = aStorage.GetObjectPropInt(item->ID(), QStringLiteral("site"), -1);
        TBaseSiteSearch* siteSearch =
            IsValidSite(site) ? SiteSearch(static_cast<TSiteSearchEnum>(site)) : nullptr;
        if (siteSearch) {
            siteSearch->FromDB(aStorage, item->ID());
        }
    }
}

void TSearch::LoadOptions(TObjectsStorage& aStorage) {
    // A search stored with a property container loads it; one stored before options existed gets
    // props built from its old criteria instead.
    if (const TDBObjectPtr container = aStorage.GetObject(TPropertyContainer::ContainerObjectType(), fID)) {
        fPropertyContainer->LoadFromDB(aStorage, container->ID());
    } else {
        ConvertOldCriteriaToOptions();
    }
}

void TSearch::ConvertOldCriteriaToOptions() {
    const auto add = [this](const QString& aName, const QString& aGroup, int aType,
                            const QStringList& aModified, const QStringList& aPickList, const QString& aValue,
                            const QString& aCaption) {
        // Adds the prop (or, when alreadyThere reports it, reuses it) and sets the old value as
        // text; a value that does not fit is logged as a warning and the conversion goes on.
        bool alreadyThere = false;
        TProp* prop =
            fPropertyContainer->AddProp(aGroup, aName, alreadyThere, aModified, aPickList, aType, aCaption);
        QString error;
        if (!prop->SetValue(aValue, error)) {
            Logger().Warning(QStringLiteral("The old criterion %1 of the search \"%2\" could not be kept: %3")
                                 .arg(aName, FName, error));
        }
    };
    const QStringList undefinedNumber{QStringLiteral("0=undefined")};
    const QStringList undefinedFlag{QStringLiteral("no=undefined")};
    const QString yes = QStringLiteral("yes");
    const QString jobs = QStringLiteral("Jobs");
    const TOldCriteria& old = fOldCriteria;
    // Only positive numbers and true flags become options; a criterion left at 0 or false adds
    // nothing. Housing and personals options have no group, job flags go in the "Jobs" group.
    if (old.PersonalsMinAge > 0) {
        add(QStringLiteral("age_min"), QString(), ptInteger, undefinedNumber, {},
            QString::number(old.PersonalsMinAge), QStringLiteral("Age Min"));
    }
    if (old.PersonalsMaxAge > 0) {
        add(QStringLiteral("age_max"), QString(), ptInteger, undefinedNumber, {},
            QString::number(old.PersonalsMaxAge), QStringLiteral("Age Max"));
    }
    if (old.HousingMinRent > 0) {
        add(QStringLiteral("price_min"), QString(), ptDouble, undefinedNumber, {},
            StoreFloatToStr(old.HousingMinRent), QStringLiteral("Price Min"));
    }
    if (old.HousingMaxRent > 0) {
        add(QStringLiteral("price_max"), QString(), ptDouble, undefinedNumber, {},
            StoreFloatToStr(old.HousingMaxRent), QStringLiteral("Price Max"));
    }
    if (old.HousingCats) {
        add(QStringLiteral("cats"), QString(), ptBoolean, undefinedFlag, {}, yes, QStringLiteral("Cats"));
    }
    if (old.HousingDogs) {
        add(QStringLiteral("dogs"), QString(), ptBoolean, undefinedFlag, {}, yes, QStringLiteral("Dogs"));
    }
    if (old.HousingBedrooms > 0) {
        // The pick list is "0+" then "1" to "8"; the old count is set as its decimal text, so 3
        // bedrooms sets "3".
        QStringList bedrooms{QStringLiteral("0+")};
        for (int i = 1; i <= 8; ++i) {
            bedrooms << QString::number(i);
        }
        add(QStringLiteral("bedrooms"), QString(), ptPickList, {}, bedrooms,
            QString::number(old.HousingBedrooms), QStringLiteral("Bedrooms"));
    }
    // For-sale prices use the same names as the housing rents, so when both are set the for-sale
    // value is added last under that name.
    if (old.ForSaleMinPrice > 0) {
        add(QStringLiteral("price_min"), QString(), ptDouble, undefinedNumber, {},
            StoreFloatToStr(old.ForSaleMinPrice), QStringLiteral("Price Min"));
    }
    if (old.ForSaleMaxPrice > 0) {
        add(QStringLiteral("price_max"), QString(), ptDouble, undefinedNumber, {},
            StoreFloatToStr(old.ForSaleMaxPrice), QStringLiteral("Price Max"));
    }
    if (old.JobsTelecommute) {
        add(QStringLiteral("telecommute"), jobs, ptBoolean, undefinedFlag, {}, yes,
            QStringLiteral("Telecommute"));
    }
    if (old.JobsPartTime) {
        add(QStringLiteral("part_time"), jobs, ptBoolean, undefinedFlag, {}, yes,
            QStringLiteral("Part Time"));
    }
    if (old.JobsInternship) {
        add(QStringLiteral("internship"), jobs, ptBoolean, undefinedFlag, {}, yes,
            QStringLiteral("Internship"));
    }
    if (old.JobsContract) {
        add(QStringLiteral("contract"), jobs, ptBoolean, undefinedFlag, {}, yes, QStringLiteral("Contract"));
    }
    if (old.JobsNonProfit) {
        add(QStringLiteral("non_profit"), jobs, ptBoolean, undefinedFlag, {}, yes,
            QStringLiteral("Non-Profit"));
    }
}

// ---- Saving

void TSearch::SaveToDB() {
    // Taken before any lock, so a search without a store throws before a transaction is opened.
    TObjectsStorage& storage = Storage();
    // The store's transaction before the search's lock, as in a save of every search (see uSearch.h).
    TObjectsStorageTransaction transaction(storage);
    const TVLock lock(fCriticalSection);
    // Kept so that a failed save can put back the id the search had before a new object was added.
    const qint32 previousID = fID;
    try {
        // A new "search" object is added when the search was never saved or its object was deleted
        // from the store in the meantime.
        if (fID <= 0 || !storage.ObjectExists(fID)) {
            fID = storage.AddObject(kSearchType, -1, QString(), true);
        }
        // Checked before anything is written: whether the deleted links already live in the
        // property decides, below, whether older deleted-result rows still need removing.
        const bool deletedResultsStored = storage.ObjectPropExists(fID, kDeletedResults);
        SaveProperties(storage);

        // The children are deleted and written anew on each save, each place or category as its id
        // in decimal text, which LoadPlacesAndCategories parses back.
        const qint32 locations = storage.AddObject(kLocations, fID, QString(), false);
        storage.DeleteObjects(kLocationId, locations, true);
        for (const TPlace* place : FCompressedLocations) {
            storage.AddObject(kLocationId, locations, QString::number(place->ID()), true);
        }
        const qint32 categories = storage.AddObject(kCategories, fID, QString(), false);
        storage.DeleteObjects(kCategoryId, categories, true);
        for (const TPlace* category : FCategories) {
            storage.AddObject(kCategoryId, categories, QString::number(category->ID()), true);
        }
        if (fAlert) {
            fAlert->SaveToDB(storage, fID);
        }

        // Removes the older favourites object, so that the next load reads the favourite rows
        // SaveRows writes next instead of the older children.
        storage.DeleteObjects(kOldFavourites, fID, true);
        SaveRows(storage);
        // Only a search that was still in the older layout has deleted-result rows to remove; a
        // failure here is logged at debug level and does not fail the save.
        if (!deletedResultsStored) {
            try {
                DeleteRows(storage.SQLLiteDB(), fID, kEntryTypeDeletedResult);
            } catch (...) {
                Logger().Debug(QStringLiteral("The older deleted results of the search \"%1\" stay: %2")
                                   .arg(FName, CurrentExceptionMessage()));
            }
        }
        // From now on the property exists, so LoadDeletedResults no longer reads any
        // deleted-result rows left behind.
        storage.SetObjectProp(fID, kDeletedResults, fDeletedResults->Text());

        const qint32 siteSearches = storage.AddObject(kSiteSearches, fID, QString(), false);
        storage.DeleteObjects(kSiteSearch, siteSearches, true);
        // Site searches without an engine are empty slots and are skipped; each one writes its own
        // child under the container.
        for (const auto& siteSearch : fSiteSearches) {
            if (siteSearch) {
                siteSearch->SaveToDB(storage, siteSearches);
            }
        }
        fFilter->SaveToDB(storage, fID);
        fPropertyContainer->SaveToDB(storage, fID);
        // Up to here every write is inside the transaction; an exception anywhere above skips the
        // commit.
        transaction.Commit();
    } catch (...) {
        // Nothing of the failed save is in the store, so the search keeps the id it had.
        fID = previousID;
        // The row ids kept may no longer match the store, so the next save rewrites every row
        // rather than trusting them.
        fStoredRowsValid->store(false);
        Logger().Error(
            QStringLiteral("Saving the search \"%1\" failed: %2").arg(FName, CurrentExceptionMessage()));
        // Rethrown after logging, so the caller still sees the failure.
        throw;
    }
}

void TSearch::SaveProperties(TObjectsStorage& aStorage) {
    const qint32 id = fID;
    // The search is always stored under the current user at save time, -1 without one, and fUserId
    // follows it so that memory matches the store.
    const qint32 userId = fServices->CurrentUser ? fServices->CurrentUser->ID() : -1;
    fUserId = userId;
    aStorage.SetObjectProp(id, QStringLiteral("user_id"), userId);
    aStorage.SetObjectProp(id, QStringLiteral("name"), FName);
    aStorage.SetObjectProp(id, QStringLiteral("pos_keywords"), fKeywords);
    aStorage.SetObjectProp(id, QStringLiteral("backpage_keywords"), fBackpageKeywords);
    aStorage.SetObjectProp(id, QStringLiteral("only_titles"), FOnlySearchTitles);
    aStorage.SetObjectProp(id, QStringLiteral("has_image"), FHasImage);
    aStorage.SetObjectProp(id, QStringLiteral("only_cat_listings"), fOnlyCatListings);
    aStorage.SetObjectProp(id, QStringLiteral("only_top_level_locations"), fOnlySearchTopLevelLocations);
    aStorage.SetObjectProp(id, QStringLiteral("zip_code"), fZIPCode);
    aStorage.SetObjectProp(id, QStringLiteral("distance"), static_cast<qint32>(fDistance));
    aStorage.SetObjectProp(id, QStringLiteral("date_from"), DateTimeToStored(fDateFrom));
    aStorage.SetObjectProp(id, QStringLiteral("date_to"), DateTimeToStored(fDateTo));
    // Writing the last-days flag on every save means a load of this object never falls back to the
    // older today flag.
    aStorage.SetObjectProp(id, QStringLiteral("do_search_last_days"), fDoSearchLastDays);
    aStorage.SetObjectProp(id, QStringLiteral("number_of_last_days_to_search"),
                           static_cast<qint32>(fNumberOfLastDaysToSearch));
    aStorage.SetObjectProp(id, QStringLiteral("number_of_days_old_to_search"),
                           static_cast<qint32>(fNumberOfDaysOldToSearch));
    aStorage.SetObjectProp(id, QStringLiteral("adv_all_these"), FAllThese);
    aStorage.SetObjectProp(id, QStringLiteral("adv_exact"), FExact);
    aStorage.SetObjectProp(id, QStringLiteral("adv_or1"), FOR1);
    aStorage.SetObjectProp(id, QStringLiteral("adv_or2"), FOR2);
    aStorage.SetObjectProp(id, QStringLiteral("adv_or3"), FOR3);
    aStorage.SetObjectProp(id, QStringLiteral("adv_none_of_these"), FNoneOfThese);
    aStorage.SetObjectProp(id, QStringLiteral("entry_selected"), FEntrySelected);
    aStorage.SetObjectProp(id, QStringLiteral("show_preview"), FShowPreview);
    aStorage.SetObjectProp(id, QStringLiteral("preview_height_ratio"),
                           static_cast<double>(FPreviewHeightRatio));
    aStorage.SetObjectProp(id, QStringLiteral("pages_count"), static_cast<qint32>(fPagesCount));
    aStorage.SetObjectProp(id, QStringLiteral("clear_old_results"), fClearOldResults);
    aStorage.SetObjectProp(id, QStringLiteral("omit_identical_titles"), fOmitResultsWithIdenticalTitles);
    aStorage.SetObjectProp(id, QStringLiteral("new_results_available"), fNewResultsAvailable.Available);
    aStorage.SetObjectProp(id, QStringLiteral("group_results_by"), static_cast<qint32>(fGroupResultsBy));
    aStorage.SetObjectProp(id, QStringLiteral("notofications_were_sent_at"),
                           DateTimeToStored(fNotificationsWereSentAt));
    aStorage.SetObjectProp(id, QStringLiteral("order"), static_cast<qint32>(fOrder));
    aStorage.SetObjectProp(id, QStringLiteral("ignored_email_addresses"), fIgnoredEmailAddresses->Text());
    // Joined into lines; loading splits them and drops empty ones, so an empty script name does
    // not survive a save.
    aStorage.SetObjectProp(id, QStringLiteral("autoScripts"), JoinTextLines(fAutoScriptNames));
    aStorage.SetObjectProp(id, QStringLiteral("trusted"), fIsTrusted);
}

void TSearch::SaveRows(TObjectsStorage& aStorage) {
    TSQLiteDatabase& db = aStorage.SQLLiteDB();
    // Read before the flag is cleared below, which would otherwise make it always false.
    const bool known = StoredRowsKnown(aStorage);
    // Until the rows are written the store holds neither the old rows nor the new ones.
    fStoredRowsValid->store(false);
    std::vector<qint64> rowIds;
    rowIds.reserve(fFavourites.size() + std::size_t(fSearchResults.Size()));
    // The full rewrite: both row types are deleted and every favourite, then every result, is
    // inserted, each entry taking its new row id.
    if (!known) {
        // The store's rows are not (or no longer) the ones this search left: they are written anew,
        // so saving twice never doubles them.
        DeleteRows(db, fID, kEntryTypeFavorite);
        DeleteRows(db, fID, kEntryTypeSearchResult);
        TSQLiteStatement insert = PrepareEntriesInsert(db);
        for (const IFavoritePtr& favourite : fFavourites) {
            favourite->SaveToDBEntries(insert, fID, kEntryTypeFavorite);
            rowIds.push_back(favourite->StoredRowId());
        }
        // A large search's entries, their texts and locks are in memory no cache holds, while the
        // plain rows a statement binds are read in order: each row asks for the next ones' memory.
        fSearchResults.ForEach(kRowsAhead, PrefetchRow, [&](const IEntryPtr& aEntry) {
            // Held once for the row: each of its twenty values would take the connection again.
            const TSQLiteConnectionLock rowLock(db.Handle());
            aEntry->SaveToDBEntries(insert, fID, kEntryTypeSearchResult);
            rowIds.push_back(aEntry->StoredRowId());
        });
        // The ids come out of one pass in insertion order and are already ascending, so
        // KeepStoredRows does not need to sort them.
        KeepStoredRows(aStorage, std::move(rowIds));
        return;
    }

    // Only what changed is written: the rows of entries no longer held are deleted, new entries
    // inserted, changed ones updated; an entry whose row this search did not leave gets a new row.
    const std::vector<qint64>& stored = fStoredRows.RowIds;
    // The stored ids are sorted by KeepStoredRows, which binary_search and set_difference below
    // rely on; ids of 0 or below mean no row yet.
    const auto isStored = [&stored](qint64 aRowId) {
        return aRowId > 0 && std::binary_search(stored.begin(), stored.end(), aRowId);
    };
    // Collects, for every entry held, the row id it carries if that id is one this search wrote,
    // giving the rows still wanted.
    std::vector<qint64> held;
    held.reserve(rowIds.capacity());
    const auto noteHeld = [&](const IEntryPtr& aEntry) {
        if (isStored(aEntry->StoredRowId())) {
            held.push_back(aEntry->StoredRowId());
        }
    };
    for (const IFavoritePtr& favourite : fFavourites) {
        noteHeld(favourite);
    }
    fSearchResults.ForEach(noteHeld);
    std::sort(held.begin(), held.end());
    // After sorting, equal neighbours mean two entries carry the same row id.
    if (std::adjacent_find(held.begin(), held.end()) != held.end()) {
        // Two entries name one row: neither can be trusted with it.
        fStoredRows = {};
        SaveRows(aStorage);
        return;
    }
    std::vector<qint64> gone;
    // Rows stored but no longer held are deleted. For example stored {10, 11, 12} with entries
    // holding 10 and 12 and one new entry gives gone {11}; the new entry is inserted and 10 and 12
    // are updated only if changed.
    std::set_difference(stored.begin(), stored.end(), held.begin(), held.end(), std::back_inserter(gone));
    if (!gone.empty()) {
        TSQLiteStatement remove = db.Prepare(QStringLiteral("delete from entries where rowid = ?1"));
        for (const qint64 rowId : gone) {
            remove.BindInt(1, rowId);
            remove.Exec();
        }
    }
    // Each statement is prepared on first need, so a save with nothing new or changed prepares
    // neither.
    std::optional<TSQLiteStatement> insert;
    std::optional<TSQLiteStatement> update;
    // An entry without a row of this search is inserted and takes a new row id, a changed one is
    // updated in place, and an unchanged one is left alone; every entry's id ends up in rowIds.
    const auto write = [&](const IEntryPtr& aEntry, const QString& aType) {
        const TSQLiteConnectionLock rowLock(db.Handle());
        if (!isStored(aEntry->StoredRowId())) {
            if (!insert) {
                insert.emplace(PrepareEntriesInsert(db));
            }
            aEntry->SaveToDBEntries(*insert, fID, aType);
        } else if (aEntry->RowChanged()) {
            if (!update) {
                update.emplace(PrepareEntriesUpdate(db));
            }
            aEntry->UpdateDBEntry(*update, fID, aType);
        }
        rowIds.push_back(aEntry->StoredRowId());
    };
    for (const IFavoritePtr& favourite : fFavourites) {
        write(favourite, kEntryTypeFavorite);
    }
    fSearchResults.ForEach([&](const IEntryPtr& aEntry) { write(aEntry, kEntryTypeSearchResult); });
    KeepStoredRows(aStorage, std::move(rowIds));
}

// The kept ids are trusted only when they are valid, come from this store, belong to this search's
// current id, and the search has been saved.
bool TSearch::StoredRowsKnown(TObjectsStorage& aStorage) {
    if (!fStoredRowsValid->load() || fStoredRows.Storage != &aStorage || fStoredRows.SearchID != fID ||
        fID <= 0) {
        return false;
    }
    // Rows that others deleted or added (a caller that cleared the search's rows first) change the
    // count; rows numbered anew (a compacted store) change the greatest rowid.
    TSQLiteStatement check = aStorage.SQLLiteDB().Prepare(
        QStringLiteral("select count(*), max(rowid) from entries where search_id = ?1"));
    check.BindInt(1, fID);
    if (!check.Step()) {
        return false;
    }
    const std::vector<qint64>& rowIds = fStoredRows.RowIds;
    // With no ids kept, only a count of 0 matches and the greatest rowid is not compared.
    return check.ColumnInt(0) == qint64(rowIds.size()) &&
           (rowIds.empty() || check.ColumnInt(1) == rowIds.back());
}

void TSearch::KeepStoredRows(TObjectsStorage& aStorage, std::vector<qint64> aRowIds) {
    // Rows written in one go come in rowid order already.
    if (!std::is_sorted(aRowIds.begin(), aRowIds.end())) {
        std::sort(aRowIds.begin(), aRowIds.end());
    }
    fStoredRows = {&aStorage, fID, std::move(aRowIds)};
    fStoredRowsValid->store(true);
    // A rollback of the transaction that wrote or read them leaves other rows in the store.
    aStorage.OnRollBack([valid = std::weak_ptr<std::atomic<bool>>(fStoredRowsValid)] {
        if (const auto flag = valid.lock()) {
            flag->store(false);
        }
    });
}

void TSearch::DeleteFromDB() {
    TObjectsStorage& storage = Storage();
    // The store's transaction before the search's lock.
    TObjectsStorageTransaction transaction(storage);
    const TVLock lock(fCriticalSection);
    // An unsaved search has nothing stored; returning before Commit leaves the empty transaction
    // uncommitted.
    if (fID <= 0) {
        return;
    }
    storage.DeleteObject(fID, true);
    // The rows go too: a later search may be given the same id and must not inherit them.
    TSQLiteStatement statement =
        storage.SQLLiteDB().Prepare(QStringLiteral("delete from entries where search_id = :pSearchId"));
    statement.BindInt(QStringLiteral(":pSearchId"), fID);
    statement.Exec();
    transaction.Commit();
}

std::shared_ptr<TSearch> TSearch::Clone() {
    TObjectsStorage& storage = Storage();
    qint32 id = 0;
    {
        // The store's transaction before the search's lock.
        TObjectsStorageTransaction transaction(storage);
        const TVLock lock(fCriticalSection);
        // Deleting the original's rows first makes the store's count differ from the ids kept
        // (unless none were kept), so SaveToDB writes every row anew and the store holds exactly
        // the rows in memory, which the clone then reads.
        if (fID > 0) {
            TSQLiteStatement statement = storage.SQLLiteDB().Prepare(
                QStringLiteral("delete from entries where search_id = :pSearchId"));
            statement.BindInt(QStringLiteral(":pSearchId"), fID);
            statement.Exec();
        }
        SaveToDB();
        transaction.Commit();
        // Read before the braces close, because SaveToDB may have just given the search its first
        // id.
        id = fID;
    }
    // Loaded from the services' store under the original's id, then set to 0: the clone counts as
    // unsaved, and its first save adds a new object and, since StoredRowsKnown fails for id 0,
    // inserts its own rows instead of taking over the original's.
    auto clone = Create(fServices, id);
    clone->SetID(0);
    return clone;
}
