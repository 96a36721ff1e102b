// The one model behind both results views: row (or cell) i is entry i of the current search's
// visible list (its filter's Results), read on demand. The row count is the count the window set
// (ItemCount), never the live count, because search threads add entries to the list at any time;
// a row at or beyond the live count shows nothing until the window catches up.
#pragma once

#include "uEntry.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <mutex>

class TColorSettings;
class TSearch;

// Returns the search whose results the views show (nullptr for none). Searches ask it from their
// threads whether the view shows them, so it must be thread-safe.
using TCurrentSearchProvider = std::function<std::shared_ptr<TSearch>()>;

// The current search, set on the UI thread when a tab is chosen and read from any thread.
class TCurrentSearchSlot {
public:
    std::shared_ptr<TSearch> Get() const;
    void Set(const std::shared_ptr<TSearch>& aSearch);

private:
    mutable std::mutex fMutex;
    std::weak_ptr<TSearch> fSearch;
};

class TResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What the delegates read besides the texts.
    enum TRole : int {
        CheckedRole = Qt::UserRole + 1, // bool: the entry's check mark
        MarkRole,                       // TEntryMark
        VisitedRole,                    // bool
    };
    // The mark shown in column 0 and at a thumbnail's corner.
    enum TEntryMark : int { emNone = 0, emFavourite = 1, emReplied = 2, emFavouriteAndReplied = 3 };

    explicit TResultsModel(TCurrentSearchProvider aGetCurrentSearch, QObject* aParent = nullptr);

    // The list's layout asks for the index of every row: this one tests the bounds itself, without
    // asking rowCount and columnCount for them.
    QModelIndex index(int aRow, int aColumn, const QModelIndex& aParent = QModelIndex()) const override;
    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
    // Every role asked for from one look-up of the entry: a painted cell asks for many, and each
    // look-up takes the search's and the filter's locks.
    void multiData(const QModelIndex& aIndex, QModelRoleDataSpan aRoleDataSpan) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation,
                        int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;

    int ItemCount() const { return fItemCount; }
    // Grows or shrinks the rows of both views to aValue (negative counts as 0).
    void SetItemCount(int aValue);

    // Set when the window starts closing: from then on nothing is read.
    void SetExitting(bool aValue) { fExitting = aValue; }
    bool Exitting() const { return fExitting; }
    // The colours of new and visited rows; without them rows keep the view's colours.
    void SetColorSettings(const TColorSettings* aColorSettings) { fColorSettings = aColorSettings; }
    const TColorSettings* ColorSettings() const { return fColorSettings; }
    // The column the results are sorted by and the direction, for the header's sort picture.
    void SetSortState(int aColumn, bool aAscending);

    // The current search when the views may read it: not closing, a search shown, the session live.
    std::shared_ptr<TSearch> LiveSearch() const;
    // Runs aUse with the entry of row aRow while the search's data lock is held (the filter's lock
    // only while the entry is taken from the list); a null entry is handed over as it is. False,
    // without calling aUse, when the views may not read, the row is beyond the live count, or
    // anything fails (errors are swallowed, as the paint and data paths must never throw).
    bool WithEntry(int aRow,
                   const std::function<void(TSearch& aSearch, const IEntryPtr& aEntry)>& aUse) const;
    // The entry of row aRow, or nullptr.
    IEntryPtr EntryAt(int aRow) const;
    // The mark of aEntry in aSearch.
    static TEntryMark EntryMark(const TSearch& aSearch, const IEntry& aEntry);

private:
    // True for the roles whose data come from the entry.
    static bool IsEntryRole(int aRole);
    // The data of aRole in column aColumn for aEntry of aSearch (the data lock held).
    QVariant EntryRoleData(int aRole, int aColumn, TSearch& aSearch, const IEntryPtr& aEntry) const;

    TCurrentSearchProvider fGetCurrentSearch;
    const TColorSettings* fColorSettings = nullptr;
    int fItemCount = 0;
    bool fExitting = false;
    int fSortColumn = -1;
    bool fSortAscending = false;
};
