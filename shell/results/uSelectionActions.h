// The window's commands on the results that carry a check mark: select all or none, add to
// favourites, delete (remembering the ads so later searches drop them), clear results, mark all as
// old, report Craigslist ads with one of four flags, copy a link, and export to a file. UI thread.
#pragma once

#include "uEntry.h"

#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QWidget;
class TFilterBar;
class TResultsViews;
class TSearch;

// The flag address of a Craigslist ad: scheme and host of its link (which must be on
// aCraigslistDomain or below it), "/flag/?flagCode=", the code, "&postingID=" and the posting id (the
// link's last "/" part up to its first "."). Empty for any other link.
QString CraigslistFlagUrl(const QString& aLink, int aFlagCode, const QString& aCraigslistDomain);

class TSelectionActions : public QObject {
    Q_OBJECT
public:
    static inline const QString kSelectFirst = QStringLiteral("You have to select some results first.");
    static inline const QString kMarkAllAsOldQuestion =
        QStringLiteral("Do you want to mark all the results as old?");
    static inline const QString kNothingToExport =
        QStringLiteral("Nothing to export - no posts have been selected.");
    static inline const QString kExported =
        QStringLiteral("Results were succesfully exported. Do you wish to open the file now?");
    // Asked in place of kExported when "cancel" ended the export: what went into the file.
    static QString ExportCancelledMessage(int aWritten);
    // Asked in place of kExported when ads could not be read during the export (a site down, a
    // time-out): the file is written, with their columns read from the site empty.
    static QString ExportUnreadMessage(int aUnread);
    enum TFlagCode : int { fcSpam = 15, fcMiscategorized = 16, fcProhibited = 28, fcBest = 9 };

    // aDialogParent parents the dialogs (the main window).
    TSelectionActions(TResultsViews& aViews, TFilterBar& aFilterBar, QWidget* aDialogParent);

    // Clears the details and loads "about:blank" into the preview (deleting, clearing).
    std::function<void()> OnClearPreview;
    // Picks the export file; empty: cancelled. Tests replace it.
    std::function<QString()> OnSaveFileName;
    // Opens the exported file with its program.
    std::function<void(const QString& aFileName)> OnOpenFile;
    // Answers the delete dialog: {accepted, all posts, add to ignore list}. Empty: the real dialog.
    struct TDeleteAnswer {
        bool Accepted = false;
        bool All = false;
        bool AddToIgnoreList = true;
    };
    std::function<TDeleteAnswer(int aAll, int aSelected)> OnAskWhatToDelete;

    bool DeleteSelectedResults();
    void EraseResults(TSearch& aSearch, bool aAsk, bool aClearDeleted);
    int FlagSelectedAds(int aFlagCode);
    void AddToFavourites();
    void AddCheckedToFavourites();
    void SetAllChecked(bool aChecked);
    void MarkAllResultsAsOld();
    void CopyUrl();
    void ExportToExcel();
    // The host part the flag addresses must be on (the Craigslist domain).
    void SetCraigslistDomain(const QString& aDomain) { fCraigslistDomain = aDomain; }

    QAction* actAddToFavourites = nullptr;
    QAction* actSelectionAddToFavourites = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actSelectionClear = nullptr;
    QAction* actSelectionDelete = nullptr;
    QAction* actEraseResults = nullptr;
    QAction* actSelectionSpam = nullptr;
    QAction* actSelectionMiscat = nullptr;
    QAction* actSelectionProhibited = nullptr;
    QAction* actSelectionBest = nullptr;
    QAction* actMarkAllResultsAsOld = nullptr;
    QAction* actCopyUrl = nullptr;
    QAction* actExportToExcel = nullptr;

private:
    // The entries the actions look at: the visible list.
    std::vector<IEntryPtr> VisibleEntries(TSearch& aSearch) const;
    void AfterRemoval(TSearch& aSearch);

    TResultsViews& fViews;
    TFilterBar& fFilterBar;
    QWidget* fDialogParent;
    QString fCraigslistDomain;
    bool fFlagging = false;
};
