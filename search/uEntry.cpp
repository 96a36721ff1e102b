#include "uEntry.h"

#include "uAdReadFailures.h"
#include "uAdTextUtils.h"
#include "uDownload.h"
#include "uEntryDateKey.h"
#include "uEntryJob.h"
#include "uExceptions.h"
#include "uObjectsStorage.h"
#include "uOleDate.h"
#include "uOrderedJson.h"
#include "uPlaces.h"
#include "uPrefetch.h"
#include "uSQLite.h"
#include "uSearch.h"
#include "uSettings.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"
#include "uSynchronizator.h"
#include "uTextUtils.h"
#include "uVRegEx.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Moved on after the field is written, so a reader that loaded it before reading the fields sees
// it moved whenever what it read may be old.
std::atomic<quint64> gSortFieldsRevision{0};

const QString kPropContact = QStringLiteral("contact");
const QString kPropPhoneNumber = QStringLiteral("phone_number");
const QString kPropNote = QStringLiteral("note");

// The properties text of a result with neither contact nor phone number, which most results store:
// one text that they all share.
const QString& PropertiesWithoutContact() {
    static const QString text =
        TEntryProperties::TextOf({{kPropContact, QString()}, {kPropPhoneNumber, QString()}});
    return text;
}
// The same as a row keeps it (it holds no escape character).
const QByteArray& PropertiesWithoutContactUtf8() {
    static const QByteArray utf8 = PropertiesWithoutContact().toUtf8();
    return utf8;
}

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The first "/" followed by digits: the digits as a number; 1 when there are none or they overflow.
qint64 CraigsIDOfLink(const QString& aLink) {
    const qsizetype size = aLink.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (aLink.at(i) != QLatin1Char('/') || !IsAsciiDigit(aLink.at(i + 1))) {
            continue;
        }
        qsizetype end = i + 1;
        while (end < size && IsAsciiDigit(aLink.at(end))) {
            ++end;
        }
        bool ok = false;
        const qint64 id = QStringView(aLink).mid(i + 1, end - i - 1).toLongLong(&ok);
        return ok ? id : 1;
    }
    return 1;
}

// Text columns of a row: un-escaped; NULL and a missing column read as empty.
QString RowText(const TSQLiteStatement& aRow, int aColumn) {
    if (aColumn < 0) {
        return {};
    }
    // The two escape characters are single bytes in UTF-8: a text without them (nearly every one)
    // needs no second pass over its characters.
    const QByteArrayView utf8 = aRow.ColumnUtf8(aColumn);
    const bool escaped =
        std::any_of(utf8.begin(), utf8.end(), [](char aByte) { return aByte == '\x01' || aByte == '\x02'; });
    const QString text = QString::fromUtf8(utf8);
    return escaped ? UnEscapeSQL(text) : text;
}

bool RowBool(const TSQLiteStatement& aRow, int aColumn, bool aDefault) {
    if (aColumn < 0) {
        return aDefault;
    }
    // What this program writes, read without making a text of it. Only NULL has no text at all.
    const QByteArrayView raw = aRow.ColumnUtf8(aColumn);
    if (raw.isNull()) {
        return aDefault;
    }
    if (raw == "-1") {
        return true;
    }
    if (raw == "0") {
        return false;
    }
    return StoreStrToBool(aRow.ColumnText(aColumn), aDefault);
}

// The stored price: a plain decimal number is read directly, anything else as any stored number.
double RowPrice(const TSQLiteStatement& aRow, int aColumn) {
    if (aColumn < 0) {
        return 0;
    }
    const QByteArrayView raw = aRow.ColumnUtf8(aColumn);
    qsizetype i = raw.startsWith('-') ? 1 : 0;
    const qsizetype digitsFrom = i;
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') {
        ++i;
    }
    if (i > digitsFrom && i == raw.size() && raw.size() <= 15) {
        double value = 0;
        for (qsizetype j = digitsFrom; j < i; ++j) {
            value = value * 10 + (raw[j] - '0');
        }
        return digitsFrom == 1 ? -value : value;
    }
    return StoreStrToFloat(UnEscapeSQL(aRow.ColumnText(aColumn)), 0);
}

qint32 RowInt(const TSQLiteStatement& aRow, int aColumn) {
    if (aColumn < 0) {
        return 0;
    }
    if (aRow.ColumnType(aColumn) == TSQLiteType::Integer) {
        const qint64 value = aRow.ColumnInt(aColumn);
        return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max()
                   ? static_cast<qint32>(value)
                   : 0;
    }
    return StoreStrToInt(aRow.ColumnText(aColumn), 0);
}

TJpegData RowBlob(const TSQLiteStatement& aRow, int aColumn) {
    return aColumn < 0 ? TJpegData() : aRow.ColumnBlob(aColumn);
}

TSiteSearchEnum SiteOf(qint64 aValue) {
    return IsValidSite(static_cast<int>(aValue)) ? static_cast<TSiteSearchEnum>(aValue) : ssCraigslist;
}

} // namespace

QString CraigslistCompactLink(const QString& aLink) {
    QString result = aLink;
    const qsizetype start = result.indexOf(QLatin1String("craigslist."), 0, Qt::CaseInsensitive);
    if (start >= 0) {
        const qsizetype slash = result.indexOf(QLatin1Char('/'), start);
        if (slash >= 0) {
            result.replace(start, slash - start + 1, SiteDomain(ssCraigslist) + QStringLiteral("/fb/"));
        }
    }
    const qsizetype html = result.indexOf(QLatin1String(".html"), 0, Qt::CaseInsensitive);
    if (html >= 0) {
        result.remove(html, 5);
    }
    return result;
}

// The parameters of the entries insert by position, resolved once with the statement rather than
// by name for every row saved.
namespace {
enum TEntryInsertParameter : int {
    eipSearchID = 1,
    eipType,
    eipSite,
    eipSearchUrl,
    eipDateStr,
    eipName,
    eipPrice,
    eipLocation,
    eipCategory,
    eipLink,
    eipHasImage,
    eipVisited,
    eipNew,
    eipLocationID,
    eipDescription,
    eipReplied,
    eipImageUrl,
    eipOriginalImage,
    eipResizedImage,
    eipProps,
};
} // namespace

TSQLiteStatement PrepareEntriesInsert(TSQLiteDatabase& aDB) {
    return aDB.Prepare(QStringLiteral(
        "insert into entries (search_id, type, site, search_url, date_str, name, price, location, category, "
        "link, has_image, visited, new, location_id, description, replied, image_url, original_image, "
        "resized_image, props) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
        "?16, "
        "?17, ?18, ?19, ?20)"));
}

TSQLiteStatement PrepareEntriesUpdate(TSQLiteDatabase& aDB) {
    return aDB.Prepare(QStringLiteral(
        "update entries set search_id = ?1, type = ?2, site = ?3, search_url = ?4, date_str = ?5, name = ?6, "
        "price = ?7, location = ?8, category = ?9, link = ?10, has_image = ?11, visited = ?12, new = ?13, "
        "location_id = ?14, description = ?15, replied = ?16, image_url = ?17, original_image = ?18, "
        "resized_image = ?19, props = ?20 where rowid = ?21"));
}

// ---------------------------------------------------------------------------------------------

TEntry::TEntry() = default;

TEntry::TEntry(std::weak_ptr<TSearch> aSearch, const TParsedEntry& aData)
    : fLink(aData.Link)
    , fSearch(std::move(aSearch))
    , fSearchUrl(aData.SearchUrl)
    , fDate(aData.Date)
    , fName(aData.Name)
    , fLocationString(aData.LocationString)
    , fCategoryString(aData.CategoryString)
    , fDescription(aData.Description)
    , fImageUrl(aData.ImageUrl)
    , fLocalDateTime(aData.LocalDateTime)
    , fPrice(aData.Price)
    , fFromSite(aData.Site)
    , fLocationID(aData.LocationID)
    , fHasImage(aData.HasImage) {
    SetRare(&TRareFields::Contact, aData.Contact);
    SetRare(&TRareFields::PhoneNumber, aData.PhoneNumber);
    fCraigsID = CraigsIDOfLink(fLink);
    SplitOwnDate();
}

TEntry::TEntry(std::weak_ptr<TSearch> aSearch, const IEntry& aEntry)
    : TEntry() {
    Assign(aEntry);
    fSearch = std::move(aSearch);
}

TEntryColumns::TEntryColumns(const TSQLiteStatement& aStatement) {
    const auto column = [&aStatement](const char* aName) {
        return aStatement.ColumnIndex(QLatin1String(aName));
    };
    Site = column("site");
    SearchUrl = column("search_url");
    DateStr = column("date_str");
    Name = column("name");
    Price = column("price");
    Location = column("location");
    Category = column("category");
    Link = column("link");
    HasImage = column("has_image");
    Visited = column("visited");
    New = column("new");
    LocationID = column("location_id");
    Description = column("description");
    Replied = column("replied");
    ImageUrl = column("image_url");
    OriginalImage = column("original_image");
    ResizedImage = column("resized_image");
    Props = column("props");
    RowId = column("rowid");
}

TEntry::TEntry(std::weak_ptr<TSearch> aSearch, const TSQLiteStatement& aRow)
    : TEntry(std::move(aSearch), aRow, TEntryColumns(aRow)) {}

// Not through TEntry(): the properties are built once, from the row's text when it has one.
TEntry::TEntry(std::weak_ptr<TSearch> aSearch, const TSQLiteStatement& aRow, const TEntryColumns& aColumns)
    : fSearch(std::move(aSearch)) {
    fFromSite = aColumns.Site < 0 ? ssCraigslist : SiteOf(aRow.ColumnInt(aColumns.Site));
    fSearchUrl = RowText(aRow, aColumns.SearchUrl);
    fDate = RowText(aRow, aColumns.DateStr);
    fName = RowText(aRow, aColumns.Name);
    fPrice = RowPrice(aRow, aColumns.Price);
    fLocationString = RowText(aRow, aColumns.Location);
    fCategoryString = RowText(aRow, aColumns.Category);
    fLink = RowText(aRow, aColumns.Link);
    fHasImage = RowBool(aRow, aColumns.HasImage, false);
    fVisited = RowBool(aRow, aColumns.Visited, false);
    fNew = RowBool(aRow, aColumns.New, true);
    fLocationID = RowInt(aRow, aColumns.LocationID);
    fDescription = RowText(aRow, aColumns.Description);
    fReplied = RowBool(aRow, aColumns.Replied, false);
    fImageUrl = RowText(aRow, aColumns.ImageUrl);
    SetRare(&TRareFields::OriginalImage, RowBlob(aRow, aColumns.OriginalImage));
    SetRare(&TRareFields::ResizedImage, RowBlob(aRow, aColumns.ResizedImage));
    if (aColumns.Props >= 0) {
        // The common text is known to hold no contact and no phone number: nothing to read or copy.
        if (aRow.ColumnUtf8(aColumns.Props) == QByteArrayView(PropertiesWithoutContactUtf8())) {
            fStoredProperties = PropertiesWithoutContact();
        } else {
            ReadStoredProperties(RowText(aRow, aColumns.Props));
        }
    }
    if (aColumns.RowId >= 0) {
        // The row holds what the entry holds until a field changes.
        fRowId = aRow.ColumnInt(aColumns.RowId);
        fRowChanged = false;
    }
    fCraigsID = CraigsIDOfLink(fLink);
    SplitOwnDate();
}

TEntry::TEntry(std::weak_ptr<TSearch> aSearch, TObjectsStorage& aStorage, qint32 aObjectID)
    : TEntry() {
    fSearch = std::move(aSearch);
    const auto text = [&](const char* aName) {
        return aStorage.GetObjectPropText(aObjectID, QLatin1String(aName));
    };
    const auto flag = [&](const char* aName, bool aDefault) {
        return aStorage.GetObjectPropBool(aObjectID, QLatin1String(aName), aDefault);
    };
    const auto blob = [&](const char* aName) {
        return aStorage.GetObjectPropBlob(aObjectID, QLatin1String(aName)).value_or(TJpegData());
    };
    fFromSite = SiteOf(aStorage.GetObjectPropInt(aObjectID, QStringLiteral("site"), ssCraigslist));
    fSearchUrl = text("search_url");
    fDate = text("date_str");
    fName = text("name");
    fPrice = aStorage.GetObjectPropFloat(aObjectID, QStringLiteral("price"), -1);
    fLocationString = text("location");
    fCategoryString = text("category");
    fLink = text("link");
    fHasImage = flag("has_image", false);
    fVisited = flag("visited", false);
    fNew = flag("new", true);
    fLocationID = aStorage.GetObjectPropInt(aObjectID, QStringLiteral("location_id"), 0);
    fDescription = text("description");
    fReplied = flag("replied", false);
    fImageUrl = text("image_url");
    SetRare(&TRareFields::OriginalImage, blob("original_image"));
    SetRare(&TRareFields::ResizedImage, blob("resized_image"));
    fCraigsID = CraigsIDOfLink(fLink);
    SplitOwnDate();
}

void TEntry::SplitDate(const QString& aDate, int& aMonth, int& aDay) {
    aMonth = 0;
    aDay = 0;
    if (aDate.isEmpty()) {
        return;
    }
    // What DisassambleCraigsDate and CraigsMonthToInt give, without making their texts (every
    // loaded and every found ad passes here): the ASCII letters name the month, any case, and the
    // digits together are the day; no number, 0 or more than an int holds is day 1, anything but a
    // month's three letters is month 1.
    static const char kMonths[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    std::array<char, 3> letters{};
    int letterCount = 0;
    qint64 digits = 0;
    bool hasDigits = false;
    bool tooLarge = false;
    for (const QChar c : aDate) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')) {
            if (letterCount < 3) {
                letters[std::size_t(letterCount)] = char(u | 0x20);
            }
            ++letterCount;
        } else if (u >= u'0' && u <= u'9') {
            hasDigits = true;
            if (!tooLarge) {
                digits = digits * 10 + (u - u'0');
                tooLarge = digits > std::numeric_limits<int>::max();
            }
        }
    }
    aDay = hasDigits && !tooLarge && digits != 0 ? int(digits) : 1;
    aMonth = 1;
    if (letterCount == 3) {
        for (int i = 0; i < 12; ++i) {
            if (std::equal(letters.begin(), letters.end(), kMonths[i])) {
                aMonth = i + 1;
                break;
            }
        }
    }
}

void TEntry::SplitOwnDate() {
    SplitDate(fDate, fMonth, fDay);
}

TVCriticalSection& TEntry::EntryLock() const {
    std::call_once(fCriticalSectionMade, [this] {
        fCriticalSection = std::make_unique<TVCriticalSection>(QStringLiteral("TEntry CS"));
    });
    return *fCriticalSection;
}

TEntry::TRareFields& TEntry::Rare() const {
    if (!fRare) {
        fRare = std::make_unique<TRareFields>();
    }
    return *fRare;
}

IEntryProperties& TEntry::Properties() const {
    if (!fEntryProperties) {
        fEntryProperties = fStoredProperties.isEmpty()
                               ? std::make_shared<TEntryProperties>()
                               : std::make_shared<TEntryProperties>(fStoredProperties);
        fStoredProperties = QString();
    }
    return *fEntryProperties;
}

void TEntry::ReadStoredProperties(const QString& aText) {
    // Called while the entry is being built, before anyone else can see it: no lock needed.
    SetRare(&TRareFields::Contact, TEntryProperties::ValueInText(aText, kPropContact));
    SetRare(&TRareFields::PhoneNumber, TEntryProperties::ValueInText(aText, kPropPhoneNumber));
    fEntryProperties.reset();
    fStoredProperties = aText;
}

QString TEntry::PropertiesText() const {
    return fEntryProperties ? fEntryProperties->ToString() : WithCrLfLineBreaks(fStoredProperties);
}

QString TEntry::PropertiesTextToStore() {
    if (!fEntryProperties && PutsOnlyContactAndPhone()) {
        // Without a bag, the text of one that holds only the contact and the phone number is known;
        // it is kept as the bag's text, as the bag would hold those two after the save. Most results
        // have neither, and then share one text.
        const QString text =
            fRare ? TEntryProperties::TextOf({{kPropContact, RareValue(&TRareFields::Contact)},
                                              {kPropPhoneNumber, RareValue(&TRareFields::PhoneNumber)}})
                  : PropertiesWithoutContact();
        if (fStoredProperties.isEmpty() || fStoredProperties == text) {
            fStoredProperties = text;
            return text;
        }
    }
    PutStoredProperties(Properties());
    return fEntryProperties->ToString();
}

QString TEntry::GetContact() const {
    const TVLock lock(EntryLock());
    return RareValue(&TRareFields::Contact);
}

QString TEntry::GetPhoneNumber() const {
    const TVLock lock(EntryLock());
    return RareValue(&TRareFields::PhoneNumber);
}

QString TEntry::GetDescription() const {
    const TVLock lock(EntryLock());
    return fDescription;
}

void TEntry::SetContact(const QString& aValue) {
    // The contact extractor reports its failures in place of an address.
    const bool failure =
        aValue == QLatin1String("error") || aValue == QLatin1String("captcha") ||
        aValue == QLatin1String("blocked") ||
        (IsCraigslistEmailAddress(aValue) && aValue.startsWith(QLatin1String("block"), Qt::CaseInsensitive));
    const QString contact = failure ? QString() : aValue;
    const TVLock lock(EntryLock());
    if (RareValue(&TRareFields::Contact) != contact) {
        SetRare(&TRareFields::Contact, contact);
        MarkRowChanged();
    }
}

void TEntry::SetPhoneNumber(const QString& aValue) {
    const TVLock lock(EntryLock());
    if (RareValue(&TRareFields::PhoneNumber) != aValue) {
        SetRare(&TRareFields::PhoneNumber, aValue);
        MarkRowChanged();
    }
}

void TEntry::SetDescription(const QString& aValue) {
    const TVLock lock(EntryLock());
    if (fDescription != aValue) {
        fDescription = aValue;
        MarkRowChanged();
    }
}

void TEntry::SetNew(bool aValue) {
    if (fNew.exchange(aValue) != aValue) {
        MarkRowChanged();
        MarkSortFieldsChanged();
    }
}

void TEntry::MarkSortFieldsChanged() {
    gSortFieldsRevision.fetch_add(1);
}

void PrefetchEntryFields(const IEntry& aEntry) {
    const char* const start = reinterpret_cast<const char*>(&aEntry);
    PrefetchToRead(start);
    PrefetchToRead(start + sizeof(TEntry) - 128);
    PrefetchToRead(start + sizeof(TEntry) - 64);
}

void TEntry::PrefetchDeleteFields() const {
    // The counts std::allocate_shared keeps just before the entry: the list's release writes them.
    PrefetchToWrite(reinterpret_cast<const char*>(this) - 2 * sizeof(long));
    PrefetchToRead(&fLink);
    PrefetchToWrite(&fResultListSlot);
    PrefetchToRead(&fResultIndexKeys);
}

void TEntry::PrefetchLinkText() const {
    // A copy of the link writes the count in its header; the deleted links hash every character.
    // (data_ptr() of a non-const string hands out its header and detaches nothing)
    PrefetchToWrite(const_cast<QString&>(fLink).data_ptr().d_ptr());
    const char* const text = reinterpret_cast<const char*>(fLink.constData());
    const qsizetype bytes = fLink.size() * qsizetype(sizeof(QChar));
    for (qsizetype at = 0; at < bytes; at += 64) {
        PrefetchToRead(text + at);
    }
}

namespace {
// Every line of aSize bytes from aStart.
void PrefetchLines(const void* aStart, std::size_t aSize) {
    const char* const bytes = static_cast<const char*>(aStart);
    for (std::size_t at = 0; at < aSize; at += 64) {
        PrefetchToRead(bytes + at);
    }
    PrefetchToRead(bytes + aSize - 1);
}

void PrefetchText(const QString& aText) {
    if (!aText.isEmpty()) {
        PrefetchLines(aText.constData(), std::size_t(aText.size()) * sizeof(QChar));
    }
}
} // namespace

void TEntry::PrefetchRowFields() const {
    // From the counts std::allocate_shared keeps just before the entry to its last field.
    const char* const start = reinterpret_cast<const char*>(this) - 2 * sizeof(long);
    PrefetchLines(start, sizeof(TEntry) + 2 * sizeof(long));
}

void TEntry::PrefetchRowTexts() const {
    // Read without the lock: only hints, which never fault, whatever a writer does meanwhile.
    if (const TVCriticalSection* const lock = fCriticalSection.get()) {
        PrefetchToWrite(lock);
        PrefetchToWrite(reinterpret_cast<const char*>(lock) + sizeof(TVCriticalSection) - 1);
    }
    for (const QString* const text : std::initializer_list<const QString*>{
             &fSearchUrl, &fDate, &fName, &fLocationString, &fCategoryString, &fLink, &fDescription,
             &fImageUrl, &fStoredProperties}) {
        PrefetchText(*text);
    }
    if (fRare) {
        PrefetchToRead(fRare.get());
    }
}

TEntryDateKey TEntry::DateKey() const {
    const qint64 id = TEntry::GetCraigsID();
    // The fields themselves, not the getters' copies: the list makes a key for each of its rows.
    const double local = fLocalDateTime.isValid() ? DateTimeToOleDate(fLocalDateTime) : 0;
    // Month 0 is what an empty date text splits into (any other text gives a month), and it lies
    // beside the id where the text's size would be one more cache miss.
    TEntryDateKey key = local > 0 ? TEntryDateKey::OfDate(fNew.load(), id, fMonth == 0 ? 0 : local)
                                  : TEntryDateKey::OfDayAndMonth(fNew.load(), id, fMonth, fDay);
    key.Price = fPrice;
    return key;
}

quint64 EntrySortFieldsRevision() {
    return gSortFieldsRevision.load();
}

void TEntry::SetVisited(bool aValue) {
    if (fVisited.exchange(aValue) != aValue) {
        MarkRowChanged();
    }
}

qint64 TEntry::GetCraigsID() const {
    qint64 id = fCraigsID.load();
    if (id < 0) {
        id = CraigsIDOfLink(fLink);
        fCraigsID = id;
    }
    return id;
}

TEntryText TEntry::ReadEntryText() {
    {
        const TVLock lock(EntryLock());
        if (fRare && (!fRare->EntryText.isEmpty() || fRare->EntryTextGone)) {
            return {fRare->EntryText, true};
        }
    }
    // The download runs without the lock: the other fields stay usable meanwhile.
    const QString url = fFromSite == ssCraigslist ? CraigslistCompactLink(fLink) : fLink;
    const TDownloadResult page = DownloadPage(url, GetSiteDownloader(fFromSite), {});
    const TVLock lock(EntryLock());
    // Another reader (the preview's) may have stored the page meanwhile; a read that failed or was
    // stopped learnt nothing and must not stand for the page.
    if (fRare && !fRare->EntryText.isEmpty()) {
        return {fRare->EntryText, true};
    }
    if (page.Gone) {
        // An ad its author deleted: nothing is in it, and asking again changes nothing.
        Rare().EntryTextGone = true;
        return {QString(), true};
    }
    if (!page.Read) {
        NoteAdReadFailed(QStringLiteral("its page could not be read"));
        return {};
    }
    const QString text = UnEscapeHTML(page.Text);
    SetRare(&TRareFields::EntryText, text);
    return {text, true};
}

void TEntry::SetEntryTextIfEmpty(const QString& aText) {
    const TVLock lock(EntryLock());
    if (!fRare || fRare->EntryText.isEmpty()) {
        SetRare(&TRareFields::EntryText, aText);
    }
}

TEntryText TEntry::ReadEntryContactInfoText() {
    {
        const TVLock lock(EntryLock());
        if (fRare && (!fRare->EntryContactInfoText.isEmpty() || fRare->EntryContactInfoGone)) {
            return {fRare->EntryContactInfoText, true};
        }
    }
    const auto search = fSearch.lock();
    const TSettings* settings = search ? search->Services().Settings : nullptr;
    if (settings && settings->UseBrowserToExtractCraigslistContactInfo()) {
        return ExtractContactInfoInBrowser();
    }
    const QString url = GetReplyInfoUrl();
    const TDownloadResult panel = url.isEmpty() ? TDownloadResult{QString(), true}
                                                : DownloadPage(url, GetSiteDownloader(fFromSite), {});
    const TVLock lock(EntryLock());
    // As for the page: a text stored meanwhile stays, a failed or stopped read changes nothing.
    if (fRare && !fRare->EntryContactInfoText.isEmpty()) {
        SetRare(&TRareFields::EntryContactInfoLastError, QString());
        return {fRare->EntryContactInfoText, true};
    }
    if (panel.Gone) {
        return ContactInfoGone();
    }
    if (!panel.Read) {
        NoteAdReadFailed(QStringLiteral("its reply details could not be read"));
        return {};
    }
    const QString text = UnEscapeHTML(panel.Text);
    SetRare(&TRareFields::EntryContactInfoText, text);
    SetRare(&TRareFields::EntryContactInfoLastError, QString());
    return {text, true};
}

TEntryText TEntry::ExtractContactInfoInBrowser() {
    // The browser works on the UI thread: waiting for it there would stall it for the whole wait.
    if (IsUiThread()) {
        throw Exception(QStringLiteral("The reply details of an ad are never read through the hidden browser "
                                       "on the user interface thread."));
    }
    const auto extractor = GetContactExtractor();
    const auto job = std::make_shared<TEntryJob>(weak_from_this().lock(), fLink);
    extractor->ExtractInfo(job);
    const bool completed = job->WaitToComplete(extractor->CallerWaitMs());
    if (!completed) {
        job->Abandon(); // the extractor does not start a job nobody waits for, and stops its page
        // Stopped by the work that asked (a cancelled export): nothing was learnt about the ad.
        if (DownloadStopRequested()) {
            NoteAdReadFailed(QStringLiteral("its reading was stopped"));
            return {};
        }
    }
    const QString result = job->GetResult();
    const TVLock lock(EntryLock());
    if (completed && result == kContactPageGone) {
        // The hidden browser loaded the ad's own page: the ad itself is gone, its page text too.
        Rare().EntryTextGone = true;
        return ContactInfoGone();
    }
    if (completed && result != QLatin1String("error") && result != QLatin1String("blocked") &&
        result != QLatin1String("captcha") && !result.contains(QLatin1String("automatically blocked"))) {
        SetRare(&TRareFields::EntryContactInfoText, result);
        SetRare(&TRareFields::EntryContactInfoLastError, QString());
        return {result, true};
    }
    const QString error = completed ? result : QStringLiteral("timeout");
    SetRare(&TRareFields::EntryContactInfoLastError, error);
    // The word is the failure's, not the ad's: callers that look into the text find nothing.
    NoteAdReadFailed(
        QStringLiteral("the hidden browser's reading of its reply details ended with \"%1\"").arg(error));
    return {};
}

TEntryText TEntry::ContactInfoGone() {
    // Caller holds the lock.
    Rare().EntryContactInfoGone = true;
    SetRare(&TRareFields::EntryContactInfoLastError, QString());
    return {QString(), true};
}

void TEntry::SetEntryContactInfoText(const QString& aText) {
    const TVLock lock(EntryLock());
    SetRare(&TRareFields::EntryContactInfoText, aText);
}

QString TEntry::GetEntryContactInfoLastError() const {
    const TVLock lock(EntryLock());
    return RareValue(&TRareFields::EntryContactInfoLastError);
}

QString TEntry::GetReplyInfoUrl() const {
    if (fFromSite != ssCraigslist) {
        return {};
    }
    const qint64 id = GetCraigsID();
    if (id <= 1) {
        return {};
    }
    TVRegEx regex(QStringLiteral("\\A(.*?craigslist\\..*?/)"), preCaseLess);
    regex.SetSubject(fLink);
    if (!regex.Match()) {
        return {};
    }
    return regex.GetSubExpression(1) + QStringLiteral("reply/") + QString::number(id);
}

TPlace* TEntry::GetPlace() const {
    const TVLock lock(EntryLock());
    if (!fLocationLookedUp) {
        fLocationLookedUp = true;
        const std::shared_ptr<TSearch> search = fSearch.lock();
        const TPlaces* places = search ? search->Services().Places : nullptr;
        fLocation = places != nullptr ? places->GetPlaceByID(fLocationID) : nullptr;
    }
    return fLocation;
}

bool TEntry::GetReplied() const {
    const TVLock lock(EntryLock());
    return fReplied;
}

void TEntry::SetReplied(bool aValue) {
    const TVLock lock(EntryLock());
    if (fReplied != aValue) {
        fReplied = aValue;
        MarkRowChanged();
    }
}

QString TEntry::GetImageUrl() const {
    const TVLock lock(EntryLock());
    return fImageUrl;
}

TJpegData TEntry::GetOriginalImage() const {
    const TVLock lock(EntryLock());
    return RareValue(&TRareFields::OriginalImage);
}

void TEntry::SetImageUrl(const QString& aValue) {
    const TVLock lock(EntryLock());
    if (fImageUrl != aValue) {
        fImageUrl = aValue;
        MarkRowChanged();
    }
}

void TEntry::SetOriginalImage(const TJpegData& aValue) {
    const TVLock lock(EntryLock());
    if (RareValue(&TRareFields::OriginalImage) != aValue) {
        SetRare(&TRareFields::OriginalImage, aValue);
        MarkRowChanged();
    }
}

TJpegData TEntry::GetResizedImage() const {
    const TVLock lock(EntryLock());
    return RareValue(&TRareFields::ResizedImage);
}

void TEntry::SetResizedImage(const TJpegData& aValue) {
    const TVLock lock(EntryLock());
    if (RareValue(&TRareFields::ResizedImage) != aValue) {
        SetRare(&TRareFields::ResizedImage, aValue);
        MarkRowChanged();
    }
}

bool TEntry::GetImageDownloading() const {
    const TVLock lock(EntryLock());
    return fImageDownloading;
}

void TEntry::SetImageDownloading(bool aValue) {
    const TVLock lock(EntryLock());
    fImageDownloading = aValue;
}

IEntryPropertiesPtr TEntry::GetEntryProperties() const {
    const TVLock lock(EntryLock());
    Properties();
    fPropertiesHandedOut = true;
    return fEntryProperties;
}

void TEntry::SetEntryProperties(IEntryPropertiesPtr aValue) {
    const TVLock lock(EntryLock());
    // Without a bag, an empty one is made when it is first asked for.
    fEntryProperties = std::move(aValue);
    fStoredProperties = QString();
    fPropertiesHandedOut = true;
    MarkRowChanged();
}

QString TEntry::GetActiveFilterSearchTextLazy() {
    const TVLock lock(EntryLock());
    if (fActiveFilterSearchText.isEmpty()) {
        const QChar blank = QLatin1Char(' ');
        fActiveFilterSearchText = fDate + blank + fName + blank + StoreFloatToStr(fPrice) + blank +
                                  fLocationString + blank + fCategoryString + blank +
                                  SiteSearchName(fFromSite) + blank + PropertiesText();
    }
    return fActiveFilterSearchText;
}

void TEntry::Assign(const IEntry& aEntry) {
    // Read first: the source takes its own lock for the guarded fields.
    const QString contact = aEntry.GetContact();
    const QString phone = aEntry.GetPhoneNumber();
    const QString description = aEntry.GetDescription();
    const bool replied = aEntry.GetReplied();
    const QString imageUrl = aEntry.GetImageUrl();
    // Implicitly shared, so this copies the data only when one side changes it.
    const TJpegData original = aEntry.GetOriginalImage();
    const TJpegData resized = aEntry.GetResizedImage();

    const TVLock lock(EntryLock());
    fFromSite = aEntry.GetFromSite();
    fSearchUrl = aEntry.GetSearchUrl();
    fDate = aEntry.GetDate();
    fName = aEntry.GetName();
    fPrice = aEntry.GetPrice();
    fLocationString = aEntry.GetLocationString();
    fCategoryString = aEntry.GetCategoryString();
    fLink = aEntry.GetLink();
    fHasImage = aEntry.GetHasImage();
    fVisited = aEntry.GetVisited();
    fNew = aEntry.GetNew();
    fLocationID = aEntry.GetLocationID();
    fDescription = description;
    SetRare(&TRareFields::Contact, contact);
    SetRare(&TRareFields::PhoneNumber, phone);
    fReplied = replied;
    fImageUrl = imageUrl;
    SetRare(&TRareFields::OriginalImage, original);
    SetRare(&TRareFields::ResizedImage, resized);
    // What was derived from the old link and fields no longer holds.
    fCraigsID = -1;
    fLocation = nullptr;
    fLocationLookedUp = false;
    fActiveFilterSearchText.clear();
    SplitOwnDate();
    MarkRowChanged();
    MarkSortFieldsChanged();
}

void TEntry::PutStoredProperties(IEntryProperties& aProperties) const {
    aProperties.SetPropValue(kPropContact, RareValue(&TRareFields::Contact));
    aProperties.SetPropValue(kPropPhoneNumber, RareValue(&TRareFields::PhoneNumber));
}

bool TEntry::RowChanged() const {
    if (fRowChanged.load()) {
        return true;
    }
    if (!fPropertiesHandedOut.load()) {
        return false;
    }
    const TVLock lock(EntryLock());
    return fEntryProperties && fEntryProperties->Revision() != fStoredPropertiesRevision;
}

namespace {
// A flag as the row keeps it (StoreBoolToStr).
QByteArrayView StoredFlag(bool aValue) {
    return aValue ? QByteArrayView("-1") : QByteArrayView("0");
}

// Binds the price as StoreFloatToStr writes it; a whole number's digits are made on the stack.
void BindPrice(TSQLiteStatement& aStatement, int aIndex, double aPrice) {
    if (std::abs(aPrice) < 1e15 && aPrice == std::trunc(aPrice) && !(aPrice == 0 && std::signbit(aPrice))) {
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), static_cast<qint64>(aPrice)).ptr;
        aStatement.BindUtf8(aIndex, QByteArrayView(digits, end - digits));
    } else {
        aStatement.BindText(aIndex, StoreFloatToStr(aPrice));
    }
}
} // namespace

void TEntry::BindRow(TSQLiteStatement& aStatement, qint32 aSearchID, const QString& aType) {
    fRowChanged = false;
    const QString properties = PropertiesTextToStore();
    fStoredPropertiesRevision = fEntryProperties ? fEntryProperties->Revision() : 0;
    constexpr bool escaped = true;
    aStatement.BindInt(eipSearchID, aSearchID)
        .BindTextConverted(eipType, aType, escaped)
        .BindInt(eipSite, fFromSite)
        .BindTextConverted(eipSearchUrl, fSearchUrl, escaped)
        .BindTextConverted(eipDateStr, fDate, escaped)
        .BindTextConverted(eipName, RemoveErrorousCharacters(fName), escaped);
    BindPrice(aStatement, eipPrice, fPrice);
    aStatement.BindTextConverted(eipLocation, fLocationString, escaped)
        .BindTextConverted(eipCategory, fCategoryString, escaped)
        .BindTextConverted(eipLink, fLink, escaped)
        .BindUtf8(eipHasImage, StoredFlag(fHasImage))
        .BindUtf8(eipVisited, StoredFlag(fVisited))
        .BindUtf8(eipNew, StoredFlag(fNew))
        .BindInt(eipLocationID, fLocationID)
        .BindTextConverted(eipDescription, fDescription, escaped)
        .BindUtf8(eipReplied, StoredFlag(fReplied))
        .BindTextConverted(eipImageUrl, fImageUrl, escaped)
        .BindBlob(eipOriginalImage, RareValue(&TRareFields::OriginalImage))
        .BindBlob(eipResizedImage, RareValue(&TRareFields::ResizedImage))
        .BindTextConverted(eipProps, properties, escaped);
}

void TEntry::SaveToDBEntries(TSQLiteStatement& aInsert, qint32 aSearchID, const QString& aType) {
    const TVLock lock(EntryLock());
    try {
        BindRow(aInsert, aSearchID, aType);
        fRowId = aInsert.ExecInsert();
    } catch (...) {
        fRowChanged = true;
        throw;
    }
}

void TEntry::UpdateDBEntry(TSQLiteStatement& aUpdate, qint32 aSearchID, const QString& aType) {
    const TVLock lock(EntryLock());
    try {
        BindRow(aUpdate, aSearchID, aType);
        aUpdate.BindInt(eipProps + 1, fRowId);
        aUpdate.Exec();
    } catch (...) {
        fRowChanged = true;
        throw;
    }
}

QString TEntry::ToJson() const {
    const TVLock lock(EntryLock());
    TOrderedJsonObject json;
    json.Add(QStringLiteral("site"), static_cast<int>(fFromSite));
    json.Add(QStringLiteral("searchUrl"), fSearchUrl);
    json.Add(QStringLiteral("dateStr"), fDate);
    json.Add(QStringLiteral("name"), fName);
    json.Add(QStringLiteral("price"), fPrice);
    json.Add(QStringLiteral("location"), fLocationString);
    json.Add(QStringLiteral("category"), fCategoryString);
    json.Add(QStringLiteral("link"), fLink);
    json.Add(QStringLiteral("hasImage"), StoreBoolToStr(fHasImage));
    json.Add(QStringLiteral("isVisited"), StoreBoolToStr(fVisited));
    json.Add(QStringLiteral("isNew"), StoreBoolToStr(fNew));
    json.Add(QStringLiteral("locationId"), fLocationID);
    json.Add(QStringLiteral("description"), fDescription);
    json.Add(QStringLiteral("isReplied"), StoreBoolToStr(fReplied));
    json.Add(QStringLiteral("imageUrl"), fImageUrl);
    json.Add(QStringLiteral("originalImageData"),
             QString::fromLatin1(RareValue(&TRareFields::OriginalImage).toBase64()));
    json.Add(QStringLiteral("resizedImageData"),
             QString::fromLatin1(RareValue(&TRareFields::ResizedImage).toBase64()));
    json.Add(QStringLiteral("props"), PropertiesText());
    return json.ToString();
}

// ---------------------------------------------------------------------------------------------

TFavourite::TFavourite(std::weak_ptr<TSearch> aSearch, const IEntry& aEntry, const QString& aNote)
    : TEntry(std::move(aSearch), aEntry)
    , fNote(aNote) {}

TFavourite::TFavourite(std::weak_ptr<TSearch> aSearch, TObjectsStorage& aStorage, qint32 aObjectID)
    : TEntry(std::move(aSearch), aStorage, aObjectID)
    , fNote(aStorage.GetObjectPropText(aObjectID, kPropNote)) {}

TFavourite::TFavourite(std::weak_ptr<TSearch> aSearch, const TSQLiteStatement& aRow)
    : TFavourite(std::move(aSearch), aRow, TEntryColumns(aRow)) {}

TFavourite::TFavourite(std::weak_ptr<TSearch> aSearch, const TSQLiteStatement& aRow,
                       const TEntryColumns& aColumns)
    : TEntry(std::move(aSearch), aRow, aColumns)
    , fNote(GetEntryProperties()->GetPropValue(kPropNote)) {}

QString TFavourite::GetNote() const {
    const TVLock lock(EntryLock());
    return fNote;
}

void TFavourite::SetNote(const QString& aNote) {
    const TVLock lock(EntryLock());
    if (fNote != aNote) {
        fNote = aNote;
        MarkRowChanged();
    }
}

void TFavourite::PutStoredProperties(IEntryProperties& aProperties) const {
    aProperties.SetPropValue(kPropNote, fNote);
    TEntry::PutStoredProperties(aProperties);
}
