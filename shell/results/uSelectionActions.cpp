/*
 * Turns the window's commands into operations on the current search's results. The constructor
 * makes each action a child of this object and wires it to a method, and it hands
 * DeleteSelectedResults to the views as their delete action. The methods take the current search
 * from the views and copy its entries out under the search's lock and then its filter's lock.
 * Dialogs, requests and the export then run with no lock held. Deleting is reached from the
 * action, the views and EraseResults, and each path asks the same question before AfterRemoval
 * rebuilds the visible list. Export builds its lines on a worker thread while this thread keeps
 * the message queue running until the worker ends.
 */
#include "uSelectionActions.h"

#include "fExport.h"
#include "fPostsToDelete.h"
#include "uDownload.h"
#include "uExceptions.h"
#include "uFileWindows.h"
#include "uFilter.h"
#include "uFilterBar.h"
#include "uLogger.h"
#include "uResultsExport.h"
#include "uResultsViews.h"
#include "uSearch.h"
#include "uSiteHosts.h"
#include "uSynchronizator.h"
#include "uThreads.h"
#include "uUiHooks.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <atomic>

namespace {

// The action is parented to aParent, so Qt deletes it with that object; the object name is set in
// addition to the caption.
QAction* NewAction(QObject* aParent, const QString& aName, const QString& aCaption) {
    auto* action = new QAction(aCaption, aParent);
    action->setObjectName(aName);
    return action;
}

// Restores the cursor when the export ends, however it ends.
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so each construction is paired with exactly one
    // restore.
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Shared through a shared_ptr between the worker, which fills it, and RunExport, which copies it
// out only after the worker has finished.
struct TExportRun {
    // ExportToExcel reports the count of these lines minus one as the number of results written.
    QStringList Lines;
    // Ended by "cancel" before the last entry.
    bool Cancelled = false;
    // The ads written whose page, reply panel or ZIP code could not be read.
    int Unread = 0;
};

// Builds the export's lines on a worker behind the modal busy dialog and waits for it; its "cancel"
// ends the export with the lines made so far. Every wait of the worker asks the same stop (its
// page reads, the hidden browser's reading of reply details), so it ends in the middle of a page.
TExportRun RunExport(std::vector<IEntryPtr> aEntries, const TExportOptions& aOptions) {
    const TWaitCursor cursor;
    // Shared by the worker and the busy dialog's cancel callback, so the flag lives as long as the
    // longer-lived of the two.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<TExportRun>();
    const auto thread = TSimpleThread::Create();
    // The entries are moved into the worker and the options are copied, so nothing the worker
    // reads belongs to the caller's stack.
    thread->SetExecuteMethod([entries = std::move(aEntries), aOptions, cancelled, result](TNameValueList&) {
        const auto goOn = [cancelled] { return !cancelled->load(); };
        const TDownloadStopScope stopReading(goOn);
        // Each call records the answer in result, so Cancelled reflects the last check ExportToCSV
        // made. If "cancel" comes after that last check, the run counts as complete.
        const auto goOnWithLines = [&goOn, &result] {
            result->Cancelled = !goOn();
            return !result->Cancelled;
        };
        result->Lines = ExportToCSV(
            entries, aOptions, goOnWithLines,
            [](int aDone, int aAll) {
                // Progress is posted to the UI thread as text. For example, aDone 3 of aAll 12
                // gives "0.25", and aAll 0 gives 1.0. The receiver reports 0 if the text does not
                // parse, and it reports nothing once the busy dialog is gone.
                Synch().SynchronizeNonBlockingPushToBack(
                    QStringLiteral("ExportToCSV"),
                    [](const QString& aFraction) {
                        bool ok = false;
                        const double fraction = aFraction.toDouble(&ok);
                        if (UiHooks().BusyVisible()) {
                            UiHooks().BusyReportProgress(ok ? fraction : 0);
                        }
                    },
                    QString::number(aAll > 0 ? double(aDone) / aAll : 1.0), 0);
            },
            &result->Unread);
    });
    // Ending the busy dialog here lets BusyExecute below return once the worker's body is done.
    thread->SetOnFinishedMethod([] { UiHooks().BusyFinish(); });
    thread->Start();
    // The third argument is the busy dialog's "cancel": it only raises the flag, and the worker
    // notices the flag at its next check.
    UiHooks().BusyExecute(true, true, [cancelled] { cancelled->store(true); });
    // Its end step runs on this thread: keep the queue going until it has.
    while (!thread->Finished()) {
        // Each pass handles window events for up to 10 ms, runs the blocking calls queued for this
        // thread, and then waits up to 10 ms for another, so the loop neither spins nor stalls the
        // worker.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        Synch().ProcessBlockingCalls();
        Synch().WaitForBlockingCall(std::chrono::milliseconds(10));
    }
    // Safe to read without a lock: the worker has finished, so nothing writes the result any more.
    return *result;
}

} // namespace

QString CraigslistFlagUrl(const QString& aLink, int aFlagCode, const QString& aCraigslistDomain) {
    // Parsed, not sliced: a link that merely carries the domain in its path or query must not aim
    // the request at another host.
    const QUrl url(aLink);
    const QString scheme = url.scheme().toLower();
    // Links with any scheme other than http or https, and an empty domain, give an empty result.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        aCraigslistDomain.isEmpty()) {
        return {};
    }
    // QUrl reports -1 when the link names no port. A link that does name one must match a domain
    // written with that port, for example "example.org:8080".
    const QString hostPort =
        url.host().toLower() +
        (url.port() != -1 ? QStringLiteral(":") + QString::number(url.port()) : QString());
    const QString domain = aCraigslistDomain.toLower();
    // The leading dot keeps "notexample.org" from matching "example.org", while "a.example.org"
    // still matches.
    if (hostPort != domain && !hostPort.endsWith(QLatin1Char('.') + domain)) {
        return {};
    }
    // A path that ends in "/" has an empty last part, which gives an empty id and so an empty
    // result.
    const QString last = url.path().section(QLatin1Char('/'), -1);
    const QString postingId = last.section(QLatin1Char('.'), 0, 0);
    if (postingId.isEmpty()) {
        return {};
    }
    return scheme + QStringLiteral("://") + hostPort + QStringLiteral("/flag/?flagCode=") +
           QString::number(aFlagCode) + QStringLiteral("&postingID=") + postingId;
}

// The flag domain starts as the Craigslist site domain and can later be replaced through
// SetCraigslistDomain.
TSelectionActions::TSelectionActions(TResultsViews& aViews, TFilterBar& aFilterBar, QWidget* aDialogParent)
    : QObject(aDialogParent)
    , fViews(aViews)
    , fFilterBar(aFilterBar)
    , fDialogParent(aDialogParent)
    , fCraigslistDomain(SiteDomain(ssCraigslist)) {
    // Both favourites actions share one caption. This one toggles the highlighted entry, and the
    // selection variant adds every checked result.
    actAddToFavourites =
        NewAction(this, QStringLiteral("actAddToFavourites"), QStringLiteral("Add to favourites"));
    actSelectionAddToFavourites =
        NewAction(this, QStringLiteral("actSelectionAddToFavourites"), QStringLiteral("Add to favourites"));
    actSelectAll = NewAction(this, QStringLiteral("actSelectAll"), QStringLiteral("Select all"));
    actSelectionClear = NewAction(this, QStringLiteral("actSelectionClear"), QStringLiteral("Select none"));
    actSelectionDelete = NewAction(this, QStringLiteral("actSelectionDelete"), QStringLiteral("Delete"));
    actEraseResults = NewAction(this, QStringLiteral("actEraseResults"), QStringLiteral("Clear results"));
    actSelectionSpam = NewAction(this, QStringLiteral("actSelectionSpam"), QStringLiteral("Spam"));
    actSelectionMiscat =
        NewAction(this, QStringLiteral("actSelectionMiscat"), QStringLiteral("Miscategorized"));
    actSelectionProhibited =
        NewAction(this, QStringLiteral("actSelectionProhibited"), QStringLiteral("Prohibited"));
    actSelectionBest = NewAction(this, QStringLiteral("actSelectionBest"), QStringLiteral("Best"));
    actMarkAllResultsAsOld =
        NewAction(this, QStringLiteral("actMarkAllResultsAsOld"), QStringLiteral("Mark all as \"old\""));
    actCopyUrl = NewAction(this, QStringLiteral("actCopyUrl"), QStringLiteral("Copy URL"));
    actExportToExcel = NewAction(this, QStringLiteral("actExportToExcel"), QStringLiteral("Export to Excel"));

    connect(actAddToFavourites, &QAction::triggered, this, &TSelectionActions::AddToFavourites);
    connect(actSelectionAddToFavourites, &QAction::triggered, this,
            &TSelectionActions::AddCheckedToFavourites);
    connect(actSelectAll, &QAction::triggered, this, [this] { SetAllChecked(true); });
    connect(actSelectionClear, &QAction::triggered, this, [this] { SetAllChecked(false); });
    connect(actSelectionDelete, &QAction::triggered, this, [this] { DeleteSelectedResults(); });
    // Asks before deleting (aAsk true) and leaves the deleted list alone (aClearDeleted false).
    connect(actEraseResults, &QAction::triggered, this, [this] {
        if (const auto search = fViews.GetCurrentSearch()) {
            EraseResults(*search, true, false);
        }
    });
    // Each flag action is paired with its code. The code is copied into each lambda, so every
    // action keeps its own value after the loop ends.
    const std::pair<QAction*, int> flags[] = {{actSelectionSpam, fcSpam},
                                              {actSelectionMiscat, fcMiscategorized},
                                              {actSelectionProhibited, fcProhibited},
                                              {actSelectionBest, fcBest}};
    for (const auto& [action, code] : flags) {
        connect(action, &QAction::triggered, this, [this, code = code] { FlagSelectedAds(code); });
    }
    connect(actMarkAllResultsAsOld, &QAction::triggered, this, &TSelectionActions::MarkAllResultsAsOld);
    connect(actCopyUrl, &QAction::triggered, this, &TSelectionActions::CopyUrl);
    connect(actExportToExcel, &QAction::triggered, this, &TSelectionActions::ExportToExcel);
    // The views' own delete goes through the same question and learns whether anything was
    // removed.
    fViews.SetDeleteAction([this] { return DeleteSelectedResults(); });
}

// Takes the search lock and then the filter lock, the same order SetAllChecked and
// DeleteSelectedResults use. The copy lets callers work after both locks are released.
std::vector<IEntryPtr> TSelectionActions::VisibleEntries(TSearch& aSearch) const {
    const TVLock lock(aSearch.CriticalSection());
    const TVLock filterLock(aSearch.Filter().CriticalSection());
    const TFilter::TResults& results = aSearch.Filter().Results();
    return {results.begin(), results.end()};
}

// ---- Check marks

void TSelectionActions::SetAllChecked(bool aChecked) {
    // Only the filtered, visible results are touched, apart from the clearing of the selection.
    const auto search = fViews.GetCurrentSearch();
    if (!search) {
        return;
    }
    {
        const TVLock lock(search->CriticalSection());
        const TVLock filterLock(search->Filter().CriticalSection());
        // Unchecking empties the whole selection and then clears the mark of each visible entry.
        // Checking only adds the visible entries that are not yet in the selection.
        if (!aChecked) {
            fViews.Selection().Clear();
        }
        for (const IEntryPtr& entry : search->Filter().Results()) {
            if (aChecked && !fViews.Selection().Contains(entry)) {
                fViews.Selection().Add(entry);
            } else if (!aChecked) {
                entry->SetChecked(false);
            }
        }
    }
    // The label and the repaint run after both locks are let go.
    fViews.UpdateResultsCountLabel();
    fViews.ViewHelper().Repaint();
}

// ---- Favourites

void TSelectionActions::AddToFavourites() {
    // Toggles the highlighted entry. If its link is already a favourite, that favourite is
    // removed; otherwise a new favourite is made from the entry.
    const auto search = fViews.GetCurrentSearch();
    const IEntryPtr entry = fViews.ViewHelper().GetSelectedEntry();
    if (!search || !entry) {
        UiHooks().ShowInformation(kSelectFirst);
        return;
    }
    if (const IFavoritePtr favourite = search->GetFavoriteByLink(entry->GetLink())) {
        search->DeleteFavourite(favourite);
        // While the list shows favourites, the filter runs again so the removed favourite leaves
        // the view.
        if (fFilterBar.ShowingFavourites()) {
            fFilterBar.ExecuteFilter();
        }
    } else {
        const TVLock lock(search->CriticalSection());
        search->AddFavourite(std::make_shared<TFavourite>(search, *entry, QString()));
    }
    fViews.ViewHelper().Repaint();
}

// Goes over every result of the search, hidden or not. It skips links that are already favourites,
// so running it twice adds nothing new.
void TSelectionActions::AddCheckedToFavourites() {
    const auto search = fViews.GetCurrentSearch();
    if (!search) {
        return;
    }
    UiHooks().BusyExecute(false, false, nullptr);
    {
        const TVLock lock(search->CriticalSection());
        for (const IEntryPtr& entry : search->SearchResults()) {
            if (entry->GetChecked() && !search->FavoriteExists(entry->GetLink())) {
                search->AddFavourite(std::make_shared<TFavourite>(search, *entry, QString()));
            }
        }
    }
    UiHooks().BusyFinish();
    fViews.ViewHelper().Repaint();
}

// ---- Deleting

bool TSelectionActions::DeleteSelectedResults() {
    // Returns false when there is no current search or the question is refused. Otherwise it
    // returns true after removing and refreshing.
    const auto search = fViews.GetCurrentSearch();
    if (!search) {
        return false;
    }
    // In favourites mode the favourites are deleted one by one, and the results are left alone.
    const bool favourites = fFilterBar.ShowingFavourites();
    // A copy, so the question below is asked with no lock held: a search of this campaign that
    // runs meanwhile waits for none of it.
    std::vector<IEntryPtr> source;
    {
        const TVLock lock(search->CriticalSection());
        if (favourites) {
            for (const IFavoritePtr& favourite : search->Favourites()) {
                source.push_back(favourite);
            }
        } else {
            source = search->SearchResults();
        }
    }
    const int all = static_cast<int>(source.size());
    const int checked = static_cast<int>(
        std::count_if(source.begin(), source.end(), [](const IEntryPtr& e) { return e->GetChecked(); }));
    // Used without asking when exactly one entry is checked: that entry is deleted and added to
    // the ignore list. With 0 or 2 or more checked, the dialog or the hook decides.
    TDeleteAnswer answer{true, false, true};
    if (checked != 1) {
        if (OnAskWhatToDelete) {
            answer = OnAskWhatToDelete(all, checked);
        } else {
            TformPostsToDelete dialog(fDialogParent);
            answer.Accepted = dialog.Execute(all, checked);
            answer.All = dialog.AllPosts();
            answer.AddToIgnoreList = dialog.AddToIgnoreList();
        }
        if (!answer.Accepted) {
            return false;
        }
    }
    // The busy dialog appears only when more than one entry is checked, even if the answer chose
    // all posts.
    const bool busy = checked > 1;
    if (busy) {
        UiHooks().BusyExecute(false, false, nullptr);
    }
    {
        const TVLock lock(search->CriticalSection());
        const TVLock filterLock(search->Filter().CriticalSection());
        // Results go in one call, which in a large search overlaps their reads of memory.
        std::vector<IEntryPtr> doomed;
        // Walks the copy from back to front. Unless "all" was chosen, only checked entries are
        // removed.
        for (auto it = source.rbegin(); it != source.rend(); ++it) {
            const IEntryPtr& entry = *it;
            if (!answer.All && !entry->GetChecked()) {
                continue;
            }
            if (favourites) {
                // The favourites copy holds them as entries, so each is cast back before it is
                // deleted.
                if (const auto favourite = std::dynamic_pointer_cast<IFavorite>(entry)) {
                    search->DeleteFavourite(favourite);
                }
            } else {
                doomed.push_back(entry);
            }
            // A removed entry must not stay in the views' selection.
            if (fViews.Selection().Contains(entry)) {
                fViews.Selection().Remove(entry);
            }
        }
        // Also called in favourites mode, where the list is empty.
        search->DeleteResults(doomed, answer.AddToIgnoreList);
        fViews.ViewHelper().LeaveOnlyLastSelectedInSelection();
    }
    if (busy) {
        UiHooks().BusyFinish();
    }
    if (OnClearPreview) {
        OnClearPreview();
    }
    // Runs after both locks are released.
    AfterRemoval(*search);
    return true;
}

void TSelectionActions::AfterRemoval(TSearch& aSearch) {
    static_cast<void>(aSearch);
    // The visible list is rebuilt from what is left, in its order.
    fFilterBar.ExecuteFilter();
    fFilterBar.UpdateIgnoredResults();
    fViews.SortResults();
    fViews.UpdateResultsCountLabel();
}

void TSelectionActions::EraseResults(TSearch& aSearch, bool aAsk, bool aClearDeleted) {
    // The views, the selection and the preview are touched only when aSearch is the search on
    // show.
    const bool current = fViews.GetCurrentSearch().get() == &aSearch;
    const std::vector<IEntryPtr> results = aSearch.SearchResults();
    const bool noneChecked =
        std::none_of(results.begin(), results.end(), [](const IEntryPtr& e) { return e->GetChecked(); });
    // With nothing checked, every result is checked, so the delete question treats them all as
    // selected.
    if (noneChecked) {
        for (const IEntryPtr& entry : results) {
            entry->SetChecked(true);
        }
    }
    if (aAsk) {
        // If the question is refused, the marks added above are taken back, so the list looks as
        // it did before.
        if (!DeleteSelectedResults() && noneChecked) {
            for (const IEntryPtr& entry : results) {
                entry->SetChecked(false);
            }
            fViews.ViewHelper().Repaint();
        }
    } else {
        // Without a question, all results go at once. aClearDeleted is passed straight through.
        aSearch.ClearResults(aClearDeleted);
        if (current) {
            fViews.Selection().Clear();
            fFilterBar.UpdateIgnoredResults();
            // The view's row count is taken from the filter after clearing, so no row points past
            // the list.
            fViews.ViewHelper().SetItemCount(aSearch.Filter().ResultsCount());
            fViews.UpdateResultsCountLabel();
            fViews.ViewHelper().Repaint();
        }
    }
    if (current && OnClearPreview) {
        OnClearPreview();
    }
}

void TSelectionActions::MarkAllResultsAsOld() {
    const auto search = fViews.GetCurrentSearch();
    // The question defaults to "no", so a stray Enter changes nothing.
    if (!search || !UiHooks().ConfirmDefaultNo(kMarkAllAsOldQuestion)) {
        return;
    }
    search->MarkAllResultsAsOld();
    // Resets the search's new-results state to a default-constructed value, then reapplies the
    // results filter and repaints.
    search->SetNewResultsAvailable(TNewResultsAvailable());
    fFilterBar.pmiFilterShowResultsClick();
    fViews.ViewHelper().Repaint();
}

// ---- Flags

int TSelectionActions::FlagSelectedAds(int aFlagCode) {
    const auto search = fViews.GetCurrentSearch();
    // The messages pumped between requests must not start a second run.
    if (!search || fFlagging) {
        return 0;
    }
    // The rollback resets the flag however the method leaves, including by an exception.
    const QScopedValueRollback flagging(fFlagging, true);
    // Only checked entries of the visible list are flagged.
    std::vector<IEntryPtr> checked = VisibleEntries(*search);
    std::erase_if(checked, [](const IEntryPtr& e) { return !e->GetChecked(); });
    // The requests run with no lock held: the window keeps answering between them and a search of
    // this campaign goes on meanwhile.
    UiHooks().BusyExecute(false, false, nullptr);
    int processed = 0;
    for (const IEntryPtr& entry : checked) {
        // Pumping events before each request keeps the window answering. This is why the re-entry
        // guard above is needed.
        QCoreApplication::processEvents();
        if (entry->GetFromSite() == ssCraigslist) {
            const QString url = CraigslistFlagUrl(entry->GetLink(), aFlagCode, fCraigslistDomain);
            // Links that CraigslistFlagUrl rejects send no request, but they are still counted.
            if (!url.isEmpty()) {
                // The reply is not read; kMaxPageBytes caps how much is fetched.
                OsDownloadFile(url, kMaxPageBytes);
            }
        }
        ++processed;
    }
    UiHooks().BusyFinish();
    // Counts the checked visible entries looked at, not the requests sent. For example, 3 checked
    // entries, one of them from another site, return 3 after 2 requests.
    return processed;
}

// ---- Links

void TSelectionActions::CopyUrl() {
    // Uses the highlighted entry, not the checked ones, and does nothing when no entry is
    // highlighted.
    if (const IEntryPtr entry = fViews.ViewHelper().GetSelectedEntry()) {
        QGuiApplication::clipboard()->setText(entry->GetLink());
    }
}

// ---- Export

QString TSelectionActions::ExportUnreadMessage(int aUnread) {
    // Chooses the singular or plural wording. For example, 1 gives "1 ad"; 4 gives "4 ads".
    return (aUnread == 1
                ? QStringLiteral("Results were exported, but 1 ad could not be read, so some of its "
                                 "columns marked * (odometer, ZIP code, contact name...) are empty.")
                : QStringLiteral("Results were exported, but %1 ads could not be read, so some of their "
                                 "columns marked * (odometer, ZIP code, contact name...) are empty.")
                      .arg(aUnread)) +
           QStringLiteral(" Do you wish to open the file now?");
}

QString TSelectionActions::ExportCancelledMessage(int aWritten) {
    return (aWritten == 1 ? QStringLiteral("The export was cancelled; 1 result was written to the file.")
                          : QStringLiteral("The export was cancelled; %1 results were written to the file.")
                                .arg(aWritten)) +
           QStringLiteral(" Do you wish to open the file now?");
}

// Asks in order: which posts, which options, which file. Cancelling any of these ends the export
// with nothing written.
void TSelectionActions::ExportToExcel() {
    const auto search = fViews.GetCurrentSearch();
    if (!search) {
        return;
    }
    int checked = 0;
    for (const IEntryPtr& entry : VisibleEntries(*search)) {
        checked += entry->GetChecked() ? 1 : 0;
    }
    // The first dialog starts on "only the selection" whenever at least one visible entry is
    // checked.
    bool onlySelection = checked > 0;
    {
        TformPostsToExport what(fDialogParent);
        if (!what.Execute(onlySelection)) {
            return;
        }
    }
    // If the selection was chosen while nothing is checked, the user is told and nothing is
    // exported.
    if (onlySelection && checked == 0) {
        UiHooks().ShowInformation(kNothingToExport);
        return;
    }
    TExportOptions options;
    {
        TformExport form(fDialogParent);
        // The options form is told whether favourites are on show.
        if (!form.Execute(fFilterBar.ShowingFavourites())) {
            return;
        }
        options = form.Options();
    }
    QString fileName;
    if (OnSaveFileName) {
        fileName = OnSaveFileName();
    } else {
        fileName = ChooseSaveFileName(fDialogParent, QStringLiteral("Export"),
                                      QStringLiteral("CSV files (*.csv);;All files (*)"),
                                      QStringLiteral("ResultsExport"));
        // A name without an extension gets ".csv": "report" becomes "report.csv", while
        // "report.txt" is kept as it is.
        if (!fileName.isEmpty() && QFileInfo(fileName).suffix().isEmpty()) {
            fileName += QStringLiteral(".csv");
        }
    }
    if (fileName.isEmpty()) {
        return;
    }
    // The entries are copied under the locks, which are let go before the busy dialog runs its loop:
    // the export may take minutes, and a search of this campaign (and the tab pictures, which read
    // it) go on meanwhile.
    std::vector<IEntryPtr> entries = VisibleEntries(*search);
    // The list is read again here because the dialogs pumped events meanwhile, and the visible
    // results may have changed since the count above.
    if (onlySelection) {
        std::erase_if(entries, [](const IEntryPtr& e) { return !e->GetChecked(); });
    }
    const TExportRun run = RunExport(std::move(entries), options);
    // A save error is shown, and the file is not offered for opening.
    try {
        SaveExportLines(run.Lines, fileName);
    } catch (...) {
        UiHooks().ShowError(CurrentExceptionMessage());
        return;
    }
    // Cancellation takes priority over unread ads. For example, 11 lines report 10 results
    // written.
    const QString question = run.Cancelled    ? ExportCancelledMessage(static_cast<int>(run.Lines.size()) - 1)
                             : run.Unread > 0 ? ExportUnreadMessage(run.Unread)
                                              : kExported;
    if (UiHooks().Confirm(question)) {
        // With no hook set, the file opens in the desktop's default program for its type.
        if (OnOpenFile) {
            OnOpenFile(fileName);
        } else {
            QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
        }
    }
}
