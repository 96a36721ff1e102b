// One ad found by a search (IEntry/TEntry) and a bookmarked ad with a note (IFavorite/TFavourite):
// what the engine parsed, the user's state for it, extra properties, thumbnails, the lazily
// fetched page and contact texts, and its row of the store's "entries" table.
#pragma once

#include "uConstants.h"
#include "uEntryProperties.h"
#include "uSendResult.h"
#include "uVCriticalSection.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class IEmailMessageWithAccounts;
struct TEntryDateKey;
class TPlace;
class TSearch;
class TObjectsStorage;
class TSQLiteDatabase;
class TSQLiteStatement;

// The link of a result made from an e-mail address alone ("Import emails"): it names no page; the
// address follows this prefix.
inline const QString kEmailResultLinkPrefix = QStringLiteral("about:blank/?email=");

// Pictures are kept as the JPEG data they were downloaded or made as, so they are stored byte for
// byte; an empty array is no picture.
using TJpegData = QByteArray;

// A text of an ad as one read gave it. Read is false when the read failed (see uAdReadFailures.h):
// the text then says nothing about the ad (it is empty, or the hidden browser's failure word), and
// nothing made from it may be kept.
struct TEntryText {
    QString Text;
    bool Read = false;
};

// The keys under which the search holding an entry keeps it in its link and title indexes.
struct TResultIndexKeys {
    quint64 Link = 0;
    quint64 Title = 0;
};

class IEntry {
public:
    virtual ~IEntry() = default;

    virtual QString GetCategoryString() const = 0;
    virtual QString GetContact() const = 0;
    virtual QString GetPhoneNumber() const = 0;
    virtual QString GetDate() const = 0;
    virtual int GetDay() const = 0;
    virtual QString GetDescription() const = 0;
    virtual TSiteSearchEnum GetFromSite() const = 0;
    virtual QString GetSearchUrl() const = 0;
    virtual bool GetHasImage() const = 0;
    virtual bool GetIncludeInEmailDigest() const = 0;
    virtual QString GetLink() const = 0;
    virtual QDateTime GetLocalDateTime() const = 0;
    virtual qint32 GetLocationID() const = 0;
    virtual QString GetLocationString() const = 0;
    virtual int GetMonth() const = 0;
    virtual QString GetName() const = 0;
    virtual bool GetNew() const = 0;
    virtual double GetPrice() const = 0;
    virtual bool GetVisited() const = 0;
    virtual void SetContact(const QString& aValue) = 0;
    virtual void SetPhoneNumber(const QString& aValue) = 0;
    virtual void SetDescription(const QString& aValue) = 0;
    virtual void SetIncludeInEmailDigest(bool aValue) = 0;
    virtual void SetNew(bool aValue) = 0;
    virtual void SetVisited(bool aValue) = 0;
    virtual bool GetChecked() const = 0;
    virtual void SetChecked(bool aValue) = 0;
    virtual qint64 GetCraigsID() const = 0;
    virtual QString GetEntryText() = 0;
    // GetEntryText, and whether the page was read.
    virtual TEntryText ReadEntryText() = 0;
    virtual void SetEntryTextIfEmpty(const QString& aText) = 0;
    virtual QString GetEntryContactInfoText() = 0;
    // GetEntryContactInfoText, and whether the reply panel was read.
    virtual TEntryText ReadEntryContactInfoText() = 0;
    virtual void SetEntryContactInfoText(const QString& aText) = 0;
    virtual QString GetEntryContactInfoLastError() const = 0;
    virtual QString GetReplyInfoUrl() const = 0;
    virtual TPlace* GetPlace() const = 0;
    virtual bool GetReplied() const = 0;
    virtual void SetReplied(bool aValue) = 0;
    virtual QString GetImageUrl() const = 0;
    virtual TJpegData GetOriginalImage() const = 0;
    virtual void SetImageUrl(const QString& aValue) = 0;
    virtual void SetOriginalImage(const TJpegData& aValue) = 0;
    virtual TJpegData GetResizedImage() const = 0;
    virtual void SetResizedImage(const TJpegData& aValue) = 0;
    virtual bool GetImageDownloading() const = 0;
    virtual void SetImageDownloading(bool aValue) = 0;
    virtual IEntryPropertiesPtr GetEntryProperties() const = 0;
    virtual void SetEntryProperties(IEntryPropertiesPtr aValue) = 0;
    // The owning search, or nothing once it is gone.
    virtual std::shared_ptr<TSearch> GetCampaign() const = 0;
    virtual QString GetActiveFilterSearchTextLazy() = 0;
    virtual void Assign(const IEntry& aEntry) = 0;
    // Writes the entry's row through aInsert, a statement made by PrepareEntriesInsert, and keeps
    // the row's rowid.
    virtual void SaveToDBEntries(TSQLiteStatement& aInsert, qint32 aSearchID, const QString& aType) = 0;
    // Writes the entry's kept row again through aUpdate, a statement made by PrepareEntriesUpdate.
    virtual void UpdateDBEntry(TSQLiteStatement& aUpdate, qint32 aSearchID, const QString& aType) = 0;
    // The rowid of the entry's row in the store's "entries" table, 0 before it was written. Only
    // the search that saves the entry uses it, under its lock.
    virtual qint64 StoredRowId() const = 0;
    // True when a field the row holds changed since the row was last written (always before).
    virtual bool RowChanged() const = 0;
    // A JSON object as compact text, its pairs in a fixed order.
    virtual QString ToJson() const = 0;
    // Answers the ad with aMessage through one of its accounts: by e-mail to the ad's contact (found
    // in the ad's texts when not known yet), or through the site's reply form for a ClassifiedAds
    // ad. The message is evaluated for this ad first. srSkipped without an address (also for an ad
    // whose page the site says is not there), for an address the search ignores, or when a script
    // block cancelled; srNotRead when reading the contact failed (srError for a CAPTCHA); srOK
    // marks the entry replied and adds the address to the search's ignored ones.
    // aFromAutoReply: the auto-reply queue sends it (which reports "no accounts" itself).
    virtual TSendResult Reply(IEmailMessageWithAccounts& aMessage, bool aFromAutoReply) = 0;
    // Where the search's result list keeps the entry, so a delete needs no look-up; only that list
    // sets it, under the search's lock. -1 before it is listed.
    virtual qsizetype ResultListSlot() const = 0;
    virtual void SetResultListSlot(qsizetype aSlot) = 0;
    // The index keys of the entry's link and title, made once when its search added it, so that a
    // delete reads neither text. Only that search sets them, under its lock.
    virtual TResultIndexKeys ResultIndexKeys() const = 0;
    virtual void SetResultIndexKeys(const TResultIndexKeys& aKeys) = 0;
    // Hints for a run of deletes, which asks for each entry's memory a few entries ahead so that
    // the reads of one overlap those of the next: first the fields a delete reads (its slot, keys
    // and link), once they are there the link's text.
    virtual void PrefetchDeleteFields() const = 0;
    virtual void PrefetchLinkText() const = 0;
    // Hints for a save of many rows, asked for an entry or two ahead for the same reason: first
    // the entry's own fields, once they are there the texts, pictures and lock they point to.
    virtual void PrefetchRowFields() const = 0;
    virtual void PrefetchRowTexts() const = 0;
    // What the results list's sort by date reads of the entry (uEntryDateKey.h), read in one call:
    // the list makes it for each row it shows.
    virtual TEntryDateKey DateKey() const = 0;
};

using IEntryPtr = std::shared_ptr<IEntry>;

// Asks for the cache lines of an entry that its getters read most: the first (its table pointer)
// and the last two (its dates, price, id and flags). A list of entries spread over memory asks for
// them some places ahead, so that the reads overlap. Only a hint: a prefetch never faults, and an
// entry of another kind is merely not helped.
void PrefetchEntryFields(const IEntry& aEntry);

// A count that moves on whenever any entry's "new" flag, date, link or price changes once the entry
// is made. What was worked out from those fields (the results list's date keys) still holds while the
// count is where it was before they were read.
quint64 EntrySortFieldsRevision();

class IFavorite : public virtual IEntry {
public:
    virtual QString GetNote() const = 0;
    virtual void SetNote(const QString& aNote) = 0;
};

using IFavoritePtr = std::shared_ptr<IFavorite>;

// The row types of the "entries" table.
inline const QString kEntryTypeSearchResult = QStringLiteral("search_result");
inline const QString kEntryTypeFavorite = QStringLiteral("favorite");
inline const QString kEntryTypeDeletedResult = QStringLiteral("deleted_result");

// The insert statement of one "entries" row; prepare it once and hand it to every entry to save.
TSQLiteStatement PrepareEntriesInsert(TSQLiteDatabase& aDB);
// The statement that writes an entry's kept row again, found by its rowid.
TSQLiteStatement PrepareEntriesUpdate(TSQLiteDatabase& aDB);

// A Craigslist ad link in the compact form its page text is read from: the site part from
// "craigslist." up to the next "/" becomes the Craigslist main domain and "/fb/", and the first
// ".html" goes (both ignoring case).
QString CraigslistCompactLink(const QString& aLink);

// Where the fields of an "entries" row sit among a statement's columns (-1: the statement lacks
// it). Built once per statement, so reading many rows does not look every column up by name.
struct TEntryColumns {
    explicit TEntryColumns(const TSQLiteStatement& aStatement);
    int Site, SearchUrl, DateStr, Name, Price, Location, Category, Link, HasImage, Visited, New, LocationID,
        Description, Replied, ImageUrl, OriginalImage, ResizedImage, Props, RowId;
};

// What a site engine parsed for one ad.
struct TParsedEntry {
    TSiteSearchEnum Site = ssCraigslist;
    QString SearchUrl{};
    QString Date{};
    QString Name{};
    QString Link{};
    double Price = -1;
    QString LocationString{};
    QString CategoryString{};
    bool HasImage = false;
    qint32 LocationID = 0;
    QDateTime LocalDateTime{};
    QString Description{};
    QString Contact{};
    QString PhoneNumber{};
    QString ImageUrl{};
};

// Shared through std::shared_ptr; the contact download hands the entry to a browser job.
class TEntry : public virtual IEntry, public std::enable_shared_from_this<TEntry> {
public:
    // An empty entry: Craigslist, price -1, new.
    TEntry();
    // From what an engine parsed: the Craigslist id is computed and the date split.
    TEntry(std::weak_ptr<TSearch> aSearch, const TParsedEntry& aData);
    // A copy of aEntry (Assign) that belongs to aSearch.
    TEntry(std::weak_ptr<TSearch> aSearch, const IEntry& aEntry);
    // From the current row of a statement over "entries". Columns that older stores lack are read
    // as their defaults; a price or place id that is not a number reads as 0.
    TEntry(std::weak_ptr<TSearch> aSearch, const TSQLiteStatement& aRow);
    // The same with the statement's columns found beforehand.
    TEntry(std::weak_ptr<TSearch> aSearch, const TSQLiteStatement& aRow, const TEntryColumns& aColumns);
    // From the older stored form: an object of the store whose properties hold the fields.
    TEntry(std::weak_ptr<TSearch> aSearch, TObjectsStorage& aStorage, qint32 aObjectID);
    ~TEntry() override = default;
    TEntry(const TEntry&) = delete;
    TEntry& operator=(const TEntry&) = delete;

    QString GetCategoryString() const override { return fCategoryString; }
    QString GetContact() const override;
    QString GetPhoneNumber() const override;
    QString GetDate() const override { return fDate; }
    int GetDay() const override { return fDay; }
    QString GetDescription() const override;
    TSiteSearchEnum GetFromSite() const override { return fFromSite; }
    QString GetSearchUrl() const override { return fSearchUrl; }
    bool GetHasImage() const override { return fHasImage; }
    bool GetIncludeInEmailDigest() const override { return fIncludeInEmailDigest; }
    QString GetLink() const override { return fLink; }
    QDateTime GetLocalDateTime() const override { return fLocalDateTime; }
    qint32 GetLocationID() const override { return fLocationID; }
    QString GetLocationString() const override { return fLocationString; }
    int GetMonth() const override { return fMonth; }
    QString GetName() const override { return fName; }
    bool GetNew() const override { return fNew; }
    double GetPrice() const override { return fPrice; }
    bool GetVisited() const override { return fVisited; }
    // "error", "captcha", "blocked" and a relay address beginning with "block" clear the contact.
    void SetContact(const QString& aValue) override;
    void SetPhoneNumber(const QString& aValue) override;
    void SetDescription(const QString& aValue) override;
    void SetIncludeInEmailDigest(bool aValue) override { fIncludeInEmailDigest = aValue; }
    void SetNew(bool aValue) override;
    void SetVisited(bool aValue) override;
    bool GetChecked() const override { return fChecked; }
    void SetChecked(bool aValue) override { fChecked = aValue; }
    // The first number after a "/" in the link; 1 when there is none or it does not fit.
    qint64 GetCraigsID() const override;
    // The ad page: kept once read, else downloaded through the site's shared client (a Craigslist
    // link in its compact form on the Craigslist main domain), HTML entities decoded. A text stored
    // while the download ran wins over the download's; a download that failed or was stopped
    // (NoteAdReadFailed) gives the empty text and stores nothing, so the page is read again next
    // time. A page the site says is not there (404, 410) is read and empty, and not asked for again.
    QString GetEntryText() override { return ReadEntryText().Text; }
    TEntryText ReadEntryText() override;
    void SetEntryTextIfEmpty(const QString& aText) override;
    // The reply panel of a Craigslist ad: kept once read. Else, when the search's settings ask for
    // the browser, read by the hidden-browser contact extractor (never from the UI thread): its
    // page source; when it fails, the empty text as a failed read, its word ("timeout", "error",
    // "blocked", "captcha") kept as the last error; the same without an error kept when the stop
    // scope of this thread ended the wait. Otherwise downloaded from GetReplyInfoUrl through the
    // site's shared client, HTML entities decoded, and kept as the page is (GetEntryText). Without a
    // reply address there is nothing to read: the empty text, read. A page the site says is not
    // there (404, 410), by either way, is read and empty, and not asked for again.
    QString GetEntryContactInfoText() override { return ReadEntryContactInfoText().Text; }
    TEntryText ReadEntryContactInfoText() override;
    void SetEntryContactInfoText(const QString& aText) override;
    QString GetEntryContactInfoLastError() const override;
    // For a Craigslist ad with an id above 1: the link's site part, "reply/" and the id; else empty.
    QString GetReplyInfoUrl() const override;
    // The place with the entry's place id among the places of its search's program, looked up once;
    // nothing without a search or such a place.
    TPlace* GetPlace() const override;
    bool GetReplied() const override;
    void SetReplied(bool aValue) override;
    QString GetImageUrl() const override;
    TJpegData GetOriginalImage() const override;
    void SetImageUrl(const QString& aValue) override;
    void SetOriginalImage(const TJpegData& aValue) override;
    TJpegData GetResizedImage() const override;
    void SetResizedImage(const TJpegData& aValue) override;
    bool GetImageDownloading() const override;
    void SetImageDownloading(bool aValue) override;
    IEntryPropertiesPtr GetEntryProperties() const override;
    void SetEntryProperties(IEntryPropertiesPtr aValue) override;
    std::shared_ptr<TSearch> GetCampaign() const override { return fSearch.lock(); }
    // Date, title, price, place, category, site name and properties joined by blanks, built once.
    QString GetActiveFilterSearchTextLazy() override;
    // Copies the ad's content; the properties, digest mark, checked flag and fetched texts stay.
    // The ad's fields other than contact, phone, replied and pictures are read without the lock, so
    // an entry is assigned before it is shared.
    void Assign(const IEntry& aEntry) override;
    void SaveToDBEntries(TSQLiteStatement& aInsert, qint32 aSearchID, const QString& aType) override;
    void UpdateDBEntry(TSQLiteStatement& aUpdate, qint32 aSearchID, const QString& aType) override;
    qint64 StoredRowId() const override { return fRowId; }
    bool RowChanged() const override;
    QString ToJson() const override;
    TSendResult Reply(IEmailMessageWithAccounts& aMessage, bool aFromAutoReply) override;
    qsizetype ResultListSlot() const override { return fResultListSlot; }
    void SetResultListSlot(qsizetype aSlot) override { fResultListSlot = aSlot; }
    TResultIndexKeys ResultIndexKeys() const override { return fResultIndexKeys; }
    void SetResultIndexKeys(const TResultIndexKeys& aKeys) override { fResultIndexKeys = aKeys; }
    void PrefetchDeleteFields() const override;
    void PrefetchLinkText() const override;
    void PrefetchRowFields() const override;
    void PrefetchRowTexts() const override;
    TEntryDateKey DateKey() const override;

    // Set when an extraction found no contact or no phone number, so it is not tried again.
    bool GetNoContact() const { return fNoContact; }
    void SetNoContact(bool aValue) { fNoContact = aValue; }
    bool GetNoPhoneNumber() const { return fNoPhoneNumber; }
    void SetNoPhoneNumber(bool aValue) { fNoPhoneNumber = aValue; }

    // The month and day of a date text such as "Dec 12"; 0 and 0 for an empty text.
    static void SplitDate(const QString& aDate, int& aMonth, int& aDay);

protected:
    // Puts what the row keeps in the properties text into the properties before they are written.
    virtual void PutStoredProperties(IEntryProperties& aProperties) const;
    // True when PutStoredProperties puts the contact and the phone number and nothing else.
    virtual bool PutsOnlyContactAndPhone() const { return true; }
    // Reads the stored properties text: contact and phone taken out; the bag is built from the text
    // when it is first asked for. Only while the entry is built (it takes no lock).
    void ReadStoredProperties(const QString& aText);
    // Made on first use: most entries are never locked, and a lock per entry cost more than its text.
    TVCriticalSection& EntryLock() const;
    // Called after a field the row holds changed, so the next save writes the row.
    void MarkRowChanged() { fRowChanged.store(true); }
    // Called after the "new" flag, the date or the link changed (see EntrySortFieldsRevision).
    static void MarkSortFieldsChanged();

private:
    void SplitOwnDate();
    TEntryText ExtractContactInfoInBrowser();
    // Marks the reply panel as not there: read, empty, no error. Caller holds the lock.
    TEntryText ContactInfoGone();
    // The bag, built on first use (from the stored text when the entry was read with one). Caller
    // holds the lock.
    IEntryProperties& Properties() const;
    // The properties text the row keeps, with what PutStoredProperties puts. Caller holds the lock.
    QString PropertiesTextToStore();
    // The bag's text, without making the bag. Caller holds the lock.
    QString PropertiesText() const;
    // Binds the row's values, the same parameters in the insert and the update. The changed mark is
    // cleared before the fields are read, so a change made meanwhile is written by the next save.
    // Caller holds the lock.
    void BindRow(TSQLiteStatement& aStatement, qint32 aSearchID, const QString& aType);

    // What most results never have: contact details, pictures and the fetched page texts. Made on
    // first use, under the lock; a new result without them costs the pointer only.
    struct TRareFields {
        QString Contact;
        QString PhoneNumber;
        TJpegData OriginalImage;
        TJpegData ResizedImage;
        QString EntryText;
        QString EntryContactInfoText;
        QString EntryContactInfoLastError;
        // The site answered that the page, or the reply panel, is not there (404, 410): read, with
        // nothing in it, and not asked for again.
        bool EntryTextGone = false;
        bool EntryContactInfoGone = false;
    };
    // The rare fields, made when asked for. Caller holds the lock.
    TRareFields& Rare() const;
    // A rare field's value, empty when none were made. Caller holds the lock.
    template <typename T> T RareValue(T TRareFields::*aField) const { return fRare ? (*fRare).*aField : T(); }
    // Sets a rare field; an empty value needs no rare part made. Caller holds the lock.
    template <typename T> void SetRare(T TRareFields::*aField, const T& aValue) {
        if (fRare || !aValue.isEmpty()) {
            Rare().*aField = aValue;
        }
    }

    // First, so that what a delete reads of the entry lies together, beside the counts that
    // std::allocate_shared keeps just before it and the table pointer at its start: two cache
    // lines rather than four in a search too large for the caches.
    qsizetype fResultListSlot = -1;
    TResultIndexKeys fResultIndexKeys;
    QString fLink;
    mutable std::unique_ptr<TVCriticalSection> fCriticalSection;
    mutable std::unique_ptr<TRareFields> fRare;
    std::weak_ptr<TSearch> fSearch;
    QString fSearchUrl;
    QString fDate;
    QString fName;
    QString fLocationString;
    QString fCategoryString;
    QString fDescription;
    QString fImageUrl;
    // Without a bag, fStoredProperties is the text of the bag (empty: an empty bag).
    mutable IEntryPropertiesPtr fEntryProperties;
    mutable QString fStoredProperties;
    QString fActiveFilterSearchText;
    QDateTime fLocalDateTime;
    mutable TPlace* fLocation = nullptr;
    qint64 fRowId = 0;
    double fPrice = -1;
    mutable std::atomic<qint64> fCraigsID{-1};
    TSiteSearchEnum fFromSite = ssCraigslist;
    qint32 fLocationID = 0;
    int fMonth = 0;
    int fDay = 0;
    // The bag's revision when the row was last written.
    quint32 fStoredPropertiesRevision = 0;
    mutable std::once_flag fCriticalSectionMade;
    std::atomic<bool> fNoContact{false};
    std::atomic<bool> fNoPhoneNumber{false};
    std::atomic<bool> fVisited{false};
    std::atomic<bool> fNew{true};
    std::atomic<bool> fIncludeInEmailDigest{false};
    std::atomic<bool> fChecked{false};
    std::atomic<bool> fRowChanged{true};
    // Set once the bag was given out: its holder may change it without the entry knowing.
    mutable std::atomic<bool> fPropertiesHandedOut{false};
    bool fHasImage = false;
    bool fReplied = false;
    bool fImageDownloading = false;
    mutable bool fLocationLookedUp = false;
};

using TEntryPtr = std::shared_ptr<TEntry>;

class TFavourite : public TEntry, public IFavorite {
public:
    // A copy of aEntry (Assign) with a note.
    TFavourite(std::weak_ptr<TSearch> aSearch, const IEntry& aEntry, const QString& aNote);
    // From the older "fav" object of the store and its property "note".
    TFavourite(std::weak_ptr<TSearch> aSearch, TObjectsStorage& aStorage, qint32 aObjectID);
    // From an "entries" row; the note comes from the property "note".
    TFavourite(std::weak_ptr<TSearch> aSearch, const TSQLiteStatement& aRow);
    TFavourite(std::weak_ptr<TSearch> aSearch, const TSQLiteStatement& aRow, const TEntryColumns& aColumns);

    QString GetNote() const override;
    void SetNote(const QString& aNote) override;

protected:
    void PutStoredProperties(IEntryProperties& aProperties) const override;
    bool PutsOnlyContactAndPhone() const override { return false; }

private:
    QString fNote;
};

using TFavouritePtr = std::shared_ptr<TFavourite>;
