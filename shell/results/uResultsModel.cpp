/*
 * Implements the table model both results views read, and the slot that holds the current search.
 * Each cell read goes through LiveSearch, which gives up while the window closes, when no search
 * is shown or when the session is not live. WithEntry then takes the search's lock and, only while
 * fetching, the filter's lock to get the row's entry. data answers one role per look-up, while
 * multiData fills every requested role from a single look-up. Alignment, captions and the sort
 * picture come from the column table and the sort state, without touching a search.
 */
#include "uResultsModel.h"

#include "uColorSettings.h"
#include "uFilter.h"
#include "uResultsColumns.h"
#include "uResultsPictures.h"
#include "uSearch.h"

#include <QBrush>

// ---- TCurrentSearchSlot

std::shared_ptr<TSearch> TCurrentSearchSlot::Get() const {
    // The slot keeps only a weak reference, so Get returns null once the search has been destroyed
    // elsewhere; the mutex lets the UI thread Set while search threads Get.
    const std::lock_guard lock(fMutex);
    return fSearch.lock();
}

void TCurrentSearchSlot::Set(const std::shared_ptr<TSearch>& aSearch) {
    const std::lock_guard lock(fMutex);
    fSearch = aSearch;
}

// ---- TResultsModel

TResultsModel::TResultsModel(TCurrentSearchProvider aGetCurrentSearch, QObject* aParent)
    : QAbstractTableModel(aParent)
    , fGetCurrentSearch(std::move(aGetCurrentSearch)) {}

QModelIndex TResultsModel::index(int aRow, int aColumn, const QModelIndex& aParent) const {
    // The model is flat: any valid parent, and any row at or beyond the window-set count, yields
    // an invalid index.
    if (aRow < 0 || aRow >= fItemCount || aColumn < 0 || aColumn >= cResultsColumnCount ||
        aParent.isValid()) {
        return QModelIndex();
    }
    return createIndex(aRow, aColumn);
}

int TResultsModel::rowCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : fItemCount;
}

int TResultsModel::columnCount(const QModelIndex& aParent) const {
    return aParent.isValid() ? 0 : cResultsColumnCount;
}

Qt::ItemFlags TResultsModel::flags(const QModelIndex& aIndex) const {
    if (!aIndex.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TResultsModel::SetItemCount(int aValue) {
    // Only the difference is signalled. Going from 10 to 14 inserts rows 10..13, going from 14 to
    // 10 removes rows 10..13, and an equal count emits nothing.
    const int count = std::max(0, aValue);
    if (count > fItemCount) {
        beginInsertRows(QModelIndex(), fItemCount, count - 1);
        fItemCount = count;
        endInsertRows();
    } else if (count < fItemCount) {
        beginRemoveRows(QModelIndex(), count, fItemCount - 1);
        fItemCount = count;
        endRemoveRows();
    }
}

void TResultsModel::SetSortState(int aColumn, bool aAscending) {
    // An unchanged state emits nothing. Otherwise every header section is refreshed, because the
    // old sort column must lose its picture and the new one gain it.
    if (aColumn == fSortColumn && aAscending == fSortAscending) {
        return;
    }
    fSortColumn = aColumn;
    fSortAscending = aAscending;
    emit headerDataChanged(Qt::Horizontal, 0, cResultsColumnCount - 1);
}

std::shared_ptr<TSearch> TResultsModel::LiveSearch() const {
    if (fExitting || !fGetCurrentSearch) {
        return nullptr;
    }
    std::shared_ptr<TSearch> search = fGetCurrentSearch();
    if (!search) {
        return nullptr;
    }
    // A search whose services give no IsSessionLive callback counts as live.
    const auto& isLive = search->Services().IsSessionLive;
    if (isLive && !isLive()) {
        return nullptr;
    }
    return search;
}

bool TResultsModel::WithEntry(
    int aRow, const std::function<void(TSearch& aSearch, const IEntryPtr& aEntry)>& aUse) const {
    try {
        const std::shared_ptr<TSearch> search = LiveSearch();
        if (!search || aRow < 0) {
            return false;
        }
        // The search's lock is held across aUse. The filter's lock nests inside it and is released
        // before aUse runs, so aUse only ever holds the search's lock.
        const TVLock lock(search->CriticalSection());
        IEntryPtr entry;
        {
            const TFilter& filter = search->Filter();
            const TVLock filterLock(filter.CriticalSection());
            // The window's row count may run ahead of the live list; such a row yields false and
            // its cell stays empty.
            if (aRow >= filter.ResultsCount()) {
                return false;
            }
            entry = filter.Results()[static_cast<std::size_t>(aRow)];
        }
        aUse(*search, entry);
        return true;
    } catch (...) {
        return false;
    }
}

IEntryPtr TResultsModel::EntryAt(int aRow) const {
    IEntryPtr result;
    WithEntry(aRow, [&result](TSearch&, const IEntryPtr& aEntry) { result = aEntry; });
    return result;
}

TResultsModel::TEntryMark TResultsModel::EntryMark(const TSearch& aSearch, const IEntry& aEntry) {
    int mark = emNone;
    // The marks are bits. An entry that is both a favourite and replied gives 1 | 2 = 3, which is
    // emFavouriteAndReplied.
    if (aSearch.FavoriteExists(aEntry.GetLink())) {
        mark |= emFavourite;
    }
    if (aEntry.GetReplied()) {
        mark |= emReplied;
    }
    return static_cast<TEntryMark>(mark);
}

bool TResultsModel::IsEntryRole(int aRole) {
    return aRole == Qt::DisplayRole || aRole == Qt::BackgroundRole || aRole == CheckedRole ||
           aRole == MarkRole || aRole == VisitedRole;
}

QVariant TResultsModel::EntryRoleData(int aRole, int aColumn, TSearch& aSearch,
                                      const IEntryPtr& aEntry) const {
    switch (aRole) {
    case Qt::DisplayRole:
        // A null entry still gets a text for each column, from MissingEntryColumnText.
        return aEntry ? ResultColumnText(*aEntry, aColumn) : MissingEntryColumnText(aColumn);
    case CheckedRole:
        return aEntry && aEntry->GetChecked();
    case MarkRole:
        return aEntry ? static_cast<int>(EntryMark(aSearch, *aEntry)) : static_cast<int>(emNone);
    case VisitedRole:
        return aEntry && aEntry->GetVisited();
    case Qt::BackgroundRole:
        // A visited row takes the visited colour even when it is also new. Without colour
        // settings, or for a null entry, the empty variant leaves the view's own colours.
        if (aEntry && fColorSettings != nullptr) {
            if (aEntry->GetVisited()) {
                return QBrush(ColorToQColor(fColorSettings->VisitedBackgroundColor()));
            }
            if (aEntry->GetNew()) {
                return QBrush(ColorToQColor(fColorSettings->NewBackgroundColor()));
            }
        }
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant TResultsModel::data(const QModelIndex& aIndex, int aRole) const {
    if (!aIndex.isValid() || aIndex.row() >= fItemCount || aIndex.column() >= cResultsColumnCount) {
        return QVariant();
    }
    const int column = aIndex.column();
    if (aRole == Qt::TextAlignmentRole) {
        return static_cast<int>(ResultsColumn(column).Alignment.toInt());
    }
    // Roles other than alignment and the entry roles return empty without taking any lock.
    if (!IsEntryRole(aRole)) {
        return QVariant();
    }
    QVariant result;
    WithEntry(aIndex.row(), [&](TSearch& aSearch, const IEntryPtr& aEntry) {
        result = EntryRoleData(aRole, column, aSearch, aEntry);
    });
    return result;
}

void TResultsModel::multiData(const QModelIndex& aIndex, QModelRoleDataSpan aRoleDataSpan) const {
    bool entryRoles = false;
    // Every slot is cleared first, so roles left unanswered come back empty. The loop also notes
    // whether any role needs the entry.
    for (QModelRoleData& roleData : aRoleDataSpan) {
        roleData.clearData();
        entryRoles = entryRoles || IsEntryRole(roleData.role());
    }
    if (!aIndex.isValid() || aIndex.row() >= fItemCount || aIndex.column() >= cResultsColumnCount) {
        return;
    }
    const int column = aIndex.column();
    for (QModelRoleData& roleData : aRoleDataSpan) {
        if (roleData.role() == Qt::TextAlignmentRole) {
            roleData.setData(static_cast<int>(ResultsColumn(column).Alignment.toInt()));
        }
    }
    // When only alignment or other non-entry roles were asked for, the search is never looked up
    // or locked.
    if (!entryRoles) {
        return;
    }
    WithEntry(aIndex.row(), [&](TSearch& aSearch, const IEntryPtr& aEntry) {
        for (QModelRoleData& roleData : aRoleDataSpan) {
            if (IsEntryRole(roleData.role())) {
                roleData.setData(EntryRoleData(roleData.role(), column, aSearch, aEntry));
            }
        }
    });
}

QVariant TResultsModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    if (aOrientation != Qt::Horizontal || aSection < 0 || aSection >= cResultsColumnCount) {
        return QVariant();
    }
    switch (aRole) {
    case Qt::DisplayRole:
        // Column captions are stored as Latin-1 text.
        return QString::fromLatin1(ResultsColumn(aSection).Caption);
    case Qt::TextAlignmentRole:
        return static_cast<int>(ResultsColumn(aSection).Alignment.toInt());
    case Qt::DecorationRole:
        // fSortColumn starts at -1, which matches no section, so no picture shows until
        // SetSortState is called.
        if (aSection == fSortColumn) {
            return ResultsPicture(fSortAscending ? TResultsPicture::SortAscending
                                                 : TResultsPicture::SortDescending);
        }
        return QVariant();
    default:
        return QVariant();
    }
}
