#include "uResultsSort.h"

#include "uEntryDateKey.h"
#include "uFilter.h"
#include "uOleDate.h"
#include "uPrefetch.h"
#include "uResultsColumns.h"
#include "uSearch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace {

template <typename T> int Order(const T& aLeft, const T& aRight) {
    if (aLeft < aRight) {
        return -1;
    }
    return aRight < aLeft ? 1 : 0;
}

int Directed(int aAscendingResult, const TSortContext& aContext) {
    return aContext.Ascending ? aAscendingResult : -aAscendingResult;
}

int CompareTexts(const QString& aLeft, const QString& aRight, const TSortContext& aContext) {
    const int order = QString::compare(aLeft, aRight, Qt::CaseSensitive);
    return Directed(order < 0 ? -1 : (order > 0 ? 1 : 0), aContext);
}

// A date key with the entry's place in the list, for the keys that do not pack (below). The place
// breaks ties: with it no two keys are equal, so an unstable sort gives exactly the stable order.
struct TIndexedDateKey {
    double Date;
    qint64 Id;
    quint32 Index;
    bool IsNew;
};

// By key in the direction asked (new after old ascending, so new first descending), equal keys in
// list order either way.
bool DateKeyBefore(const TIndexedDateKey& a, const TIndexedDateKey& b, bool aAscending) {
    const auto before = [aAscending](const auto& aLeft, const auto& aRight) {
        return aAscending ? aLeft < aRight : aRight < aLeft;
    };
    if (a.IsNew != b.IsNew) {
        return before(a.IsNew, b.IsNew);
    }
    if (a.Date < b.Date || b.Date < a.Date) {
        return before(a.Date, b.Date);
    }
    if (a.Id != b.Id) {
        return before(a.Id, b.Id);
    }
    return a.Index < b.Index;
}

// The same order packed into two numbers compared as one 128-bit number, which is what nearly every
// list allows: the flag and the date (never negative, so its bits order as the number does) in
// High, the id and the list place in Low. For a descending sort both are turned over except the
// place, so that equal keys still keep their order.
struct TPackedDateKey {
    quint64 High;
    quint64 Low;
};

// GCC's and Clang's 128-bit number, not a standard type.
__extension__ typedef unsigned __int128 TWide;

// Sorts aKeys stably by aLess, with aBuffer as room; the caller keeps the buffer between sorts so
// that its memory is not new (and faulted in) every time. A bottom-up merge sort: the entries of
// one day usually come in id order, and runs already in order are copied, not merged.
template <typename T, typename TLess>
void MergeSort(std::vector<T>& aKeys, std::vector<T>& aBuffer, const TLess& aLess) {
    const std::size_t n = aKeys.size();
    constexpr std::size_t kRun = 16;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = std::min(start + kRun, n);
        for (std::size_t i = start + 1; i < end; ++i) {
            const T key = aKeys[i];
            std::size_t j = i;
            for (; j > start && aLess(key, aKeys[j - 1]); --j) {
                aKeys[j] = aKeys[j - 1];
            }
            aKeys[j] = key;
        }
    }
    if (aBuffer.size() < n) {
        aBuffer.resize(n);
    }
    T* from = aKeys.data();
    T* to = aBuffer.data();
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t low = 0; low < n; low += 2 * width) {
            const std::size_t middle = std::min(low + width, n);
            const std::size_t high = std::min(low + 2 * width, n);
            if (middle == high || !aLess(from[middle], from[middle - 1])) {
                std::copy(from + low, from + high, to + low);
                continue;
            }
            std::size_t left = low;
            std::size_t right = middle;
            T* out = to + low;
            while (left < middle && right < high) {
                // Equal keys take the left one first: the merge keeps their order.
                const bool takeRight = aLess(from[right], from[left]);
                *out++ = takeRight ? from[right] : from[left];
                right += takeRight ? 1 : 0;
                left += takeRight ? 0 : 1;
            }
            out = std::copy(from + left, from + middle, out);
            std::copy(from + right, from + high, out);
        }
        std::swap(from, to);
    }
    if (from != aKeys.data()) {
        std::copy(from, from + n, aKeys.data());
    }
}

// Sorts aKeys by High alone, stably (keys of equal High keep their order), with aBuffer as room the
// caller keeps between sorts. A radix sort by one byte of High at a time, from the lowest: a byte
// that every key shares is passed over without moving anything, and prices leave most of the low
// bytes of their number empty (a whole number below 2^20 uses none of the lowest four), so a sort of
// 100,000 prices moves the keys three or four times instead of merging them seventeen times.
void RadixSortByHigh(std::vector<TPackedDateKey>& aKeys, std::vector<TPackedDateKey>& aBuffer) {
    const std::size_t n = aKeys.size();
    if (n < 2) {
        return;
    }
    // The bits in which some key differs from the first.
    quint64 differing = 0;
    for (const TPackedDateKey& key : aKeys) {
        differing |= key.High ^ aKeys.front().High;
    }
    constexpr int kBytes = 8;
    constexpr std::size_t kValues = 256;
    std::array<int, kBytes> shifts{};
    int passes = 0;
    for (int byte = 0; byte < kBytes; ++byte) {
        if (((differing >> (8 * byte)) & 0xFF) != 0) {
            shifts[std::size_t(passes++)] = 8 * byte;
        }
    }
    std::array<std::array<std::size_t, kValues>, kBytes> places{};
    for (const TPackedDateKey& key : aKeys) {
        for (int pass = 0; pass < passes; ++pass) {
            ++places[std::size_t(pass)][(key.High >> shifts[std::size_t(pass)]) & 0xFF];
        }
    }
    if (aBuffer.size() < n) {
        aBuffer.resize(n);
    }
    TPackedDateKey* from = aKeys.data();
    TPackedDateKey* to = aBuffer.data();
    for (int pass = 0; pass < passes; ++pass) {
        std::array<std::size_t, kValues>& next = places[std::size_t(pass)];
        std::size_t place = 0;
        for (std::size_t& count : next) {
            place += std::exchange(count, place);
        }
        const int shift = shifts[std::size_t(pass)];
        for (std::size_t i = 0; i < n; ++i) {
            const TPackedDateKey key = from[i];
            to[next[(key.High >> shift) & 0xFF]++] = key;
        }
        std::swap(from, to);
    }
    if (from != aKeys.data()) {
        std::copy(from, from + n, aKeys.data());
    }
}

// The room a sort by date works in, kept for the next sort (emptied): the fresh memory of a sort's
// buffers cost more in page faults than the sort.
struct TDateSortRoom {
    // The list's entries and keys, taken out in list order.
    std::vector<IEntryPtr> Entries;
    std::vector<TEntryDateKey> Keys;
    std::vector<TPackedDateKey> Packed;
    std::vector<TPackedDateKey> Buffer;
    std::vector<TIndexedDateKey> Unpacked;

    // Empties the room kept from the last sort and makes it ready for aCount rows.
    void Begin(std::size_t aCount) {
        Entries.clear();
        Keys.clear();
        Packed.clear();
        Entries.reserve(aCount);
        Keys.reserve(aCount);
        Packed.reserve(aCount);
    }
};

// Puts the entries and keys taken out into aResults and aKeys in the order of aSorted's places
// (aPlace). The places jump about the room: the entry and key some places ahead are asked for while
// this one is put, so that their reads overlap.
template <typename TSorted, typename TPlace>
void PutInOrder(TDateSortRoom& aRoom, std::deque<IEntryPtr>& aResults, TFilter::TDateKeys& aKeys,
                const std::vector<TSorted>& aSorted, const TPlace& aPlace) {
    constexpr std::size_t kAhead = 8;
    auto target = aResults.begin();
    auto keyTarget = aKeys.begin();
    const std::size_t count = aSorted.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const std::size_t ahead = aPlace(aSorted[i + kAhead]);
            PrefetchToWrite(&aRoom.Entries[ahead]);
            PrefetchToRead(&aRoom.Keys[ahead]);
        }
        const std::size_t place = aPlace(aSorted[i]);
        *target++ = std::move(aRoom.Entries[place]);
        *keyTarget++ = aRoom.Keys[place];
    }
    aRoom.Entries.clear();
}

// Sorts aResults by their date keys aKeys (one per entry, in the same order) for the today of aDays,
// and puts the keys in the new order too. Only the keys are read, never the entries.
void SortByDate(std::deque<IEntryPtr>& aResults, TFilter::TDateKeys& aKeys, const TDayAndMonthDays& aDays,
                bool aAscending) {
    static thread_local TDateSortRoom room;
    const std::size_t count = aResults.size();
    int placeBits = 0;
    while (placeBits < 32 && (quint64(1) << placeBits) < count) {
        ++placeBits;
    }
    const quint64 maxId = placeBits == 0 ? ~quint64(0) : (quint64(1) << (64 - placeBits)) - 1;
    const quint64 placeMask = (quint64(1) << placeBits) - 1;
    const quint64 turn = aAscending ? 0 : ~quint64(0);

    room.Begin(count);
    // One pass takes the entries and keys out and packs the keys while they all pack.
    bool packs = true;
    auto entry = aResults.begin();
    for (const TEntryDateKey& key : aKeys) {
        const quint64 place = room.Keys.size();
        room.Entries.push_back(std::move(*entry++));
        room.Keys.push_back(key);
        const double date = key.DayCount(aDays);
        const auto id = static_cast<quint64>(key.Id);
        packs = packs && !std::signbit(date) && !std::isnan(date) && id <= maxId;
        if (packs) {
            const quint64 high = (quint64(key.IsNew) << 63) | std::bit_cast<quint64>(date);
            room.Packed.push_back({high ^ turn, (((id ^ turn) & maxId) << placeBits) | place});
        }
    }
    if (packs) {
        MergeSort(room.Packed, room.Buffer, [](const TPackedDateKey& a, const TPackedDateKey& b) {
            // One 128-bit comparison: no branch on whether the high halves are equal.
            return (TWide(a.High) << 64 | a.Low) < (TWide(b.High) << 64 | b.Low);
        });
        PutInOrder(room, aResults, aKeys, room.Packed,
                   [placeMask](const TPackedDateKey& aKey) { return aKey.Low & placeMask; });
        room.Packed.clear();
        return;
    }

    // Keys that do not pack (a date before day 0, an id too large to share a number with the place).
    room.Unpacked.clear();
    room.Unpacked.reserve(count);
    quint32 index = 0;
    for (const TEntryDateKey& key : room.Keys) {
        room.Unpacked.push_back({key.DayCount(aDays), key.Id, index++, key.IsNew});
    }
    std::sort(room.Unpacked.begin(), room.Unpacked.end(),
              [aAscending](const TIndexedDateKey& a, const TIndexedDateKey& b) {
                  return DateKeyBefore(a, b, aAscending);
              });
    PutInOrder(room, aResults, aKeys, room.Unpacked, [](const TIndexedDateKey& aKey) { return aKey.Index; });
    room.Unpacked.clear();
}

// The room a sort by another column works in, kept for the next sort (emptied) as for the dates.
struct TKeySortRoom {
    std::vector<IEntryPtr> Entries;
    std::vector<TPackedDateKey> Numbers;
    std::vector<TPackedDateKey> NumbersBuffer;
    // The texts are held while their views are sorted: the views move, the texts stay put.
    std::vector<QString> Texts;
    struct TTextKey {
        QStringView Text;
        quint32 Place;
    };
    std::vector<TTextKey> TextKeys;
    std::vector<TTextKey> TextKeysBuffer;
};

TKeySortRoom& KeySortRoom() {
    static thread_local TKeySortRoom room;
    return room;
}

// The entries of a list lie apart in memory: the lines of the entry some places ahead are asked
// for while the key of this one is made, so that the reads overlap instead of waiting in turn.
void PrefetchAhead(const std::deque<IEntryPtr>& aResults, std::size_t aAt) {
    constexpr std::size_t kAhead = 16;
    if (aAt + kAhead < aResults.size() && aResults[aAt + kAhead]) {
        PrefetchEntryFields(*aResults[aAt + kAhead]);
    }
}

// Puts the entries taken out into aResults in the order of aSorted's places.
template <typename TSorted, typename TPlace>
void PutEntriesInOrder(std::vector<IEntryPtr>& aEntries, std::deque<IEntryPtr>& aResults,
                       const std::vector<TSorted>& aSorted, const TPlace& aPlace) {
    auto target = aResults.begin();
    for (const TSorted& sorted : aSorted) {
        *target++ = std::move(aEntries[aPlace(sorted)]);
    }
    aEntries.clear();
}

// A price as a number whose unsigned order is the prices' order: the sign bit set for prices of 0
// and above, every bit turned for negative ones. -0 is 0, as the two compare equal.
quint64 OrderedPriceBits(double aPrice) {
    const quint64 bits = std::bit_cast<quint64>(aPrice == 0 ? 0.0 : aPrice);
    return (bits >> 63) != 0 ? ~bits : bits | (quint64(1) << 63);
}

// Sorts aResults by price, stably: each price beside the entry's place (the price turned over for a
// descending sort; the radix sort keeps equal prices in their order either way).
void SortByPrice(std::deque<IEntryPtr>& aResults, bool aAscending) {
    TKeySortRoom& room = KeySortRoom();
    const std::size_t count = aResults.size();
    const quint64 turn = aAscending ? 0 : ~quint64(0);
    room.Entries.clear();
    room.Numbers.clear();
    room.Entries.reserve(count);
    room.Numbers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchAhead(aResults, i);
        const double price = aResults[i]->GetPrice();
        // A price that is not a number would be equal to every other; it sorts as 0.
        room.Numbers.push_back({OrderedPriceBits(std::isnan(price) ? 0.0 : price) ^ turn, quint64(i)});
        room.Entries.push_back(std::move(aResults[i]));
    }
    RadixSortByHigh(room.Numbers, room.NumbersBuffer);
    PutEntriesInOrder(room.Entries, aResults, room.Numbers,
                      [](const TPackedDateKey& aKey) { return std::size_t(aKey.Low); });
    room.Numbers.clear();
}

// The same order from the prices kept in the list's keys aKeys, which move with their rows: the
// entries themselves are not read.
void SortByPriceKeys(std::deque<IEntryPtr>& aResults, TFilter::TDateKeys& aKeys, bool aAscending) {
    static thread_local TDateSortRoom room;
    const std::size_t count = aResults.size();
    const quint64 turn = aAscending ? 0 : ~quint64(0);
    room.Begin(count);
    auto entry = aResults.begin();
    for (const TEntryDateKey& key : aKeys) {
        const quint64 place = room.Keys.size();
        room.Entries.push_back(std::move(*entry++));
        room.Keys.push_back(key);
        room.Packed.push_back({OrderedPriceBits(std::isnan(key.Price) ? 0.0 : key.Price) ^ turn, place});
    }
    RadixSortByHigh(room.Packed, room.Buffer);
    PutInOrder(room, aResults, aKeys, room.Packed,
               [](const TPackedDateKey& aKey) { return std::size_t(aKey.Low); });
    room.Packed.clear();
}

// Sorts aResults by the text aText gives for each entry (UTF-16 code units, case-sensitive),
// stably in the direction asked.
template <typename TText>
void SortByText(std::deque<IEntryPtr>& aResults, const TText& aText, bool aAscending) {
    TKeySortRoom& room = KeySortRoom();
    const std::size_t count = aResults.size();
    room.Entries.clear();
    room.Texts.clear();
    room.TextKeys.clear();
    room.Entries.reserve(count);
    room.Texts.reserve(count);
    room.TextKeys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PrefetchAhead(aResults, i);
        room.Texts.push_back(aText(*aResults[i]));
        room.Entries.push_back(std::move(aResults[i]));
    }
    for (std::size_t i = 0; i < count; ++i) {
        room.TextKeys.push_back({room.Texts[i], quint32(i)});
    }
    using TTextKey = TKeySortRoom::TTextKey;
    const auto sort = [&room](const auto& aBefore) {
        MergeSort(room.TextKeys, room.TextKeysBuffer, [&aBefore](const TTextKey& a, const TTextKey& b) {
            const int order = a.Text.compare(b.Text, Qt::CaseSensitive);
            return order != 0 ? aBefore(order) : a.Place < b.Place;
        });
    };
    if (aAscending) {
        sort([](int aOrder) { return aOrder < 0; });
    } else {
        sort([](int aOrder) { return aOrder > 0; });
    }
    PutEntriesInOrder(room.Entries, aResults, room.TextKeys,
                      [](const TTextKey& aKey) { return std::size_t(aKey.Place); });
    room.TextKeys.clear();
    room.Texts.clear();
}

} // namespace

std::optional<double> DateSortKey(const IEntry& aEntry, const QDate& aToday) {
    if (aEntry.GetDate().isEmpty()) {
        return 0.0;
    }
    const double local = DateTimeToOleDate(aEntry.GetLocalDateTime());
    if (local > 0) {
        return local;
    }
    const QDate date = DayAndMonthDate(aEntry.GetMonth(), aEntry.GetDay(), aToday);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return DateToOleDate(date);
}

int CompareDate(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    const std::optional<double> left = DateSortKey(aLeft, aContext.Today);
    const std::optional<double> right = DateSortKey(aRight, aContext.Today);
    if (!left || !right) {
        return 0;
    }
    int order = 0;
    if (aLeft.GetNew() != aRight.GetNew()) {
        order = aLeft.GetNew() ? 1 : -1;
    } else if (*left != *right) {
        order = *left > *right ? 1 : -1;
    } else {
        const qint64 leftId = aLeft.GetCraigsID();
        const qint64 rightId = aRight.GetCraigsID();
        if (leftId > 0 && rightId > 0 && leftId != rightId) {
            order = leftId < rightId ? -1 : 1;
        }
    }
    return Directed(order, aContext);
}

int CompareCaption(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    return CompareTexts(aLeft.GetName(), aRight.GetName(), aContext);
}

int ComparePrice(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    return Directed(Order(aLeft.GetPrice(), aRight.GetPrice()), aContext);
}

int CompareLocation(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    return CompareTexts(aLeft.GetLocationString(), aRight.GetLocationString(), aContext);
}

int CompareCategory(const IEntry& aLeft, const IEntry& aRight, const TSortContext& aContext) {
    return CompareTexts(aLeft.GetCategoryString(), aRight.GetCategoryString(), aContext);
}

TEntryCompareFunc GetCurrentCompareFunc(int aColumn) {
    switch (aColumn) {
    case rcDate:
        return &CompareDate;
    case rcCaption:
        return &CompareCaption;
    case rcPrice:
        return &ComparePrice;
    case rcLocation:
        return &CompareLocation;
    case rcCategory:
        return &CompareCategory;
    default:
        return nullptr;
    }
}

int CompareSearchOrder(const TSearch& aLeft, const TSearch& aRight) {
    return Order(aLeft.Order(), aRight.Order());
}

void SortEntries(std::deque<IEntryPtr>& aResults, int aColumn, const TSortContext& aContext) {
    const bool ascending = aContext.Ascending;
    switch (aColumn) {
    case rcDate: {
        TFilter::TDateKeys keys;
        for (const IEntryPtr& entry : aResults) {
            keys.push_back(entry->DateKey());
        }
        SortByDate(aResults, keys, TDayAndMonthDays(aContext.Today), ascending);
        break;
    }
    case rcCaption:
        SortByText(
            aResults, [](const IEntry& e) { return e.GetName(); }, ascending);
        break;
    case rcPrice:
        SortByPrice(aResults, ascending);
        break;
    case rcLocation:
        SortByText(
            aResults, [](const IEntry& e) { return e.GetLocationString(); }, ascending);
        break;
    case rcCategory:
        SortByText(
            aResults, [](const IEntry& e) { return e.GetCategoryString(); }, ascending);
        break;
    default:
        break;
    }
}

void SortSearchResults(TSearch& aSearch, int aColumn, const TSortContext& aContext) {
    const TVLock lock(aSearch.CriticalSection());
    if (aColumn == rcDate) {
        // The list keeps each row's date key, so the sort reads neither the entries nor their dates.
        const TDayAndMonthDays days(aContext.Today);
        aSearch.Filter().ReorderResultsByDateKeys(
            [&days, &aContext](std::deque<IEntryPtr>& aResults, TFilter::TDateKeys& aKeys) {
                SortByDate(aResults, aKeys, days, aContext.Ascending);
            });
        return;
    }
    if (aColumn == rcPrice) {
        // The same keys hold the prices.
        aSearch.Filter().ReorderResultsByDateKeys(
            [&aContext](std::deque<IEntryPtr>& aResults, TFilter::TDateKeys& aKeys) {
                SortByPriceKeys(aResults, aKeys, aContext.Ascending);
            });
        return;
    }
    aSearch.Filter().ReorderResults(
        [aColumn, &aContext](std::deque<IEntryPtr>& aResults) { SortEntries(aResults, aColumn, aContext); });
}
