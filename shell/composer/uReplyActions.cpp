/*
 * Implements the results' reply, forward-by-mail and auto-reply-queue commands on the current
 * search's checked entries. ReplyWithEmail copies the checked entries while holding the search and
 * filter locks; if none are checked it may check all and look once more. ReplyToEntries then opens
 * the composer and moves the composed message into a shared run record. It sends one entry at a
 * time on a one-shot worker and hands progress and the final warning and summary to the UI thread.
 * The forward command asks for an address and forwards on a worker the same way; fReplying is true
 * from a reply run's start until its completion step runs.
 */
#include "uReplyActions.h"

#include "fSendMail.h"
#include "uAutoReplyThread.h"
#include "uComposerDialogs.h"
#include "uExceptions.h"
#include "uFilter.h"
#include "uForwardAds.h"
#include "uLogger.h"
#include "uSearch.h"
#include "uSearches.h"
#include "uSession.h"
#include "uSettings.h"
#include "uSynchronizator.h"
#include "uThreads.h"
#include "uUiHooks.h"
#include "uVSUser.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QWidget>
#include <atomic>

namespace {

// Ends each paragraph of the summaries and messages; two in a row leave a blank line.
const QString kCrLf = QStringLiteral("\r\n");

// Runs aWork on a one-shot thread; aDone runs afterwards on the UI thread as the queued call aName.
void StartWorker(const QString& aName, std::function<void()> aWork, std::function<void()> aDone,
                 bool aPushToFront = false) {
    auto thread = TSimpleThread::Create();
    thread->SetExecuteMethod([work = std::move(aWork)](TNameValueList&) { work(); });
    // aDone is not called from the finish callback itself but queued through Synch under aName,
    // which is how it reaches the UI thread.
    thread->SetOnFinishedMethodAsync([aName, aPushToFront, done = std::move(aDone)](TNameValueList&) {
        Synch().SynchronizeNonBlocking(
            aName, [done](const QString&) { done(); }, QString(), 0, aPushToFront, true, false, false);
    });
    thread->Start();
}

} // namespace

QIcon TReplyActions::EnvelopeIcon(bool aReply) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x5a, 0x4a, 0x2a), 1.5));
    painter.setBrush(QColor(0xf6, 0xe9, 0xc4));
    const QRectF envelope(2.5, 8.5, 24, 17);
    painter.drawRect(envelope);
    // The flap's point sits at x 14.5, the envelope's middle (2.5 + 24 / 2).
    painter.drawPolyline(QPolygonF({envelope.topLeft(), QPointF(14.5, 18.5), envelope.topRight()}));
    // A green arrow: back to the poster for a reply, onwards for mailing results.
    painter.setPen(QPen(QColor(0x1f, 0x8a, 0x3b), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (aReply) {
        // Reply arrow: the shaft rises from the bottom right, then runs left to (20, 22), where
        // the head points left.
        painter.drawPolyline(QPolygonF({QPointF(30, 27), QPointF(30, 22), QPointF(20, 22)}));
        painter.drawPolyline(QPolygonF({QPointF(23, 19), QPointF(20, 22), QPointF(23, 25)}));
    } else {
        // Forward arrow: a shaft along y 26, with its head at (29, 26) pointing right.
        painter.drawLine(QPointF(18, 26), QPointF(29, 26));
        painter.drawPolyline(QPolygonF({QPointF(26, 23), QPointF(29, 26), QPointF(26, 29)}));
    }
    return QIcon(pixmap);
}

QString ReplyErrorsWarning(const TReplyRunResult& aResult) {
    // An empty Exception means no entry threw, so callers get no warning.
    if (aResult.Exception.isEmpty()) {
        return QString();
    }
    return QStringLiteral("The mail was NOT sent successfully. \r\nThe following error(s) occured: \r\n") +
           aResult.Exception;
}

QString ReplySummary(const TReplyRunResult& aResult) {
    QString summary;
    // The sent line appears only when nothing threw; Count is still kept either way.
    if (aResult.Exception.isEmpty()) {
        summary = QStringLiteral("The message was sent to ") + QString::number(aResult.Count) +
                  QStringLiteral(" listings.") + kCrLf + kCrLf;
    }
    if (aResult.NotRead > 0) {
        // Example: NotRead 1 gives the singular sentence, 3 gives "3 ads could not be read…".
        summary += (aResult.NotRead == 1
                        ? QStringLiteral("1 ad could not be read, so the message did not go to it.")
                        : QStringLiteral("%1 ads could not be read, so the message did not go to them.")
                              .arg(aResult.NotRead)) +
                   kCrLf + kCrLf;
    }
    if (aResult.ErrorCaptcha > 0) {
        summary += QStringLiteral("CAPTCHA prevented sending to ") + QString::number(aResult.ErrorCaptcha) +
                   QStringLiteral(" listings.") + kCrLf + kCrLf;
    }
    // Both tips end every summary, whatever the counts.
    summary +=
        QStringLiteral("TIP #1: You can view the sent emails history from \"Tools\" -> \"Email Reply "
                       "History\".") +
        kCrLf + kCrLf +
        QStringLiteral("TIP #2: You can view the ignored email addresses from \"Send Email\" -> \"Ignored "
                       "email addresses\".");
    return summary;
}

TReplyActions::TReplyActions(IReplyActionsHost& aHost, QObject* aParent)
    : QObject(aParent)
    , fHost(aHost) {
    const auto make = [this](const QString& aText, const QString& aName) {
        // Each action has this object as its parent, so it is destroyed with it.
        auto* action = new QAction(aText, this);
        action->setObjectName(aName);
        return action;
    };
    actSelectionReply = make(QStringLiteral("Reply by Email"), QStringLiteral("actSelectionReply"));
    connect(actSelectionReply, &QAction::triggered, this, &TReplyActions::ReplyWithEmail);
    actSelectionSendToEmail =
        make(QStringLiteral("Forward to Email"), QStringLiteral("actSelectionSendToEmail"));
    connect(actSelectionSendToEmail, &QAction::triggered, this,
            &TReplyActions::actSelectionSendToEmailExecute);
    actClearAutoReplyQueue =
        make(QStringLiteral("Clear auto-reply queue"), QStringLiteral("actClearAutoReplyQueue"));
    connect(actClearAutoReplyQueue, &QAction::triggered, this, &TReplyActions::actClearAutoReplyQueueExecute);
}

TReplyActions::~TReplyActions() {
    // fComposer is a QPointer: if the composer is already gone it is null, and deleting null does
    // nothing.
    delete fComposer.data();
}

TformSendMail& TReplyActions::Composer() {
    // Made once with the host's session and window, then reused; if it is destroyed elsewhere the
    // QPointer turns null and the next call makes a new one.
    if (!fComposer) {
        fComposer = new TformSendMail(fHost.ActionsSession(), fHost.ActionsParent());
    }
    return *fComposer;
}

// ---- Reply

void TReplyActions::ReplyWithEmail() {
    const std::shared_ptr<TSearch> search = fHost.ActionsCurrentSearch();
    if (!search) {
        return;
    }
    // A second pass only after "Select all" checked every result.
    for (int pass = 0; pass < 2; ++pass) {
        bool anyReplied = false;
        std::vector<IEntryPtr> checked;
        bool hasResults = false;
        {
            // Both locks are held only while copying the checked entries; sending later works on
            // this copy with no lock held.
            const TVLock lock(search->CriticalSection());
            const TVLock filterLock(search->Filter().CriticalSection());
            const auto& results = search->Filter().Results();
            hasResults = !results.empty();
            for (const IEntryPtr& entry : results) {
                if (entry->GetChecked()) {
                    anyReplied = anyReplied || entry->GetReplied();
                    checked.push_back(entry);
                }
            }
        }
        // Asked only when at least one checked entry was already replied; declining ends the
        // command.
        if (anyReplied && !UiHooks().Confirm(kRepliedAlready)) {
            return;
        }
        if (!checked.empty()) {
            ReplyToEntries(std::move(checked));
            return;
        }
        // With no results at all the warning shows, yet the composer still opens, for zero
        // entries.
        if (!hasResults) {
            UiHooks().ShowWarning(kNoListings);
            ReplyToEntries({});
            return;
        }
        // Results exist but none is checked: check them all and run the loop once more; if the
        // second pass still finds none checked, the loop ends and nothing is sent.
        fHost.ActionsSelectAll();
    }
}

void TReplyActions::ReplyToEntries(std::vector<IEntryPtr> aEntries) {
    const std::shared_ptr<TSearch> search = fHost.ActionsCurrentSearch();
    IEmailMessageWithAccountsPtr message;
    // A cancelled composer ends the command; otherwise message holds what to send.
    if (!Composer().Execute(search, static_cast<int>(aEntries.size()), message)) {
        return;
    }
    fMessageToSend = message;

    // Shared by the worker, its completion step and the cancel callback; the shared_ptr keeps it
    // alive until the last of them lets go. Cancel is atomic because the UI thread sets it while
    // the worker reads it.
    struct TRun {
        IEmailMessageWithAccountsPtr Message;
        std::vector<IEntryPtr> Entries;
        std::atomic<bool> Cancel{false};
        TReplyRunResult Result;
    };
    auto run = std::make_shared<TRun>();
    run->Entries = std::move(aEntries);
    run->Message = std::move(fMessageToSend);
    // The member holds the message only briefly; the run owns it from here on.
    fMessageToSend.reset();
    fReplying = true;
    // The callbacks test self, so they stop touching this object if it was destroyed during the
    // run.
    QPointer<TReplyActions> self(this);
    StartWorker(
        QStringLiteral("TformMain.ReplyToEntries:frmInfo.Finish"),
        [run, self] {
            Synch().SynchronizeBlocking([] { UiHooks().BusyReportProgress(0); });
            const int total = static_cast<int>(run->Entries.size());
            int done = 0;
            for (const IEntryPtr& entry : run->Entries) {
                // Checked before each entry, so cancelling lets the entry in progress finish.
                if (run->Cancel.load()) {
                    break;
                }
                try {
                    const TSendResult result = entry->Reply(*run->Message, false);
                    // An srError for any reason other than "captcha" is counted nowhere.
                    if (result == srOK) {
                        ++run->Result.Count;
                    } else if (result == srNotRead) {
                        ++run->Result.NotRead;
                    } else if (result == srError &&
                               entry->GetEntryContactInfoLastError() == QStringLiteral("captcha")) {
                        ++run->Result.ErrorCaptcha;
                    }
                } catch (const std::exception&) {
                    // One failing entry does not stop the run; its message is gathered for the
                    // warning.
                    run->Result.Exception +=
                        QStringLiteral("\r\n") + QStringLiteral("  - ") + CurrentExceptionMessage();
                }
                ++done;
                // No search or filter lock is held here: the views take them while they paint.
                Synch().SynchronizeBlocking([self, done, total] {
                    if (self) {
                        self->fHost.ActionsRepaintResults();
                    }
                    // Example: after the 3rd of 12 entries the progress is 0.25. total is never
                    // zero here, since the loop runs only when there are entries.
                    UiHooks().BusyReportProgress(static_cast<double>(done) / total);
                });
            }
            // Drops the entry references as soon as sending ends, not when the last holder of run
            // lets go.
            run->Entries.clear();
        },
        [run, self] {
            UiHooks().BusyFinish();
            if (self) {
                self->fReplying = false;
            }
            // The warning, if any, shows before the summary.
            const QString warning = ReplyErrorsWarning(run->Result);
            if (!warning.isEmpty()) {
                UiHooks().ShowWarning(warning);
            }
            UiHooks().ShowInformation(ReplySummary(run->Result));
            if (self) {
                self->fHost.ActionsRepaintResults();
            }
        });
    // The busy dialog starts after the worker; its cancel callback only sets the flag the worker
    // checks.
    UiHooks().BusyExecute(true, true, [run] { run->Cancel.store(true); });
}

// ---- Forward to e-mail

void TReplyActions::actSelectionSendToEmailExecute() {
    const std::shared_ptr<TSearch> search = fHost.ActionsCurrentSearch();
    if (!search) {
        return;
    }
    TSession& session = fHost.ActionsSession();
    QString email;
    // The current user's address, if there is a user, is the dialog's starting value.
    if (const TVSUser* user = session.CurrentUser()) {
        email = user->EMail();
    }
    bool thumbnails = false;
    // The dialog edits email and thumbnails through their references.
    if (!ComposerDialogs().ForwardAds(fHost.ActionsParent(), email, thumbnails)) {
        return;
    }
    email = email.trimmed();
    if (email.isEmpty()) {
        UiHooks().ShowWarning(kNoValidAddress);
        return;
    }
    // Settings are read here on the UI thread and captured by value, so the worker never reads the
    // session's settings.
    const TRelaySettings relay = RelaySettingsOf(session.Settings());
    const QString placeholder = session.Settings().PlaceholderPictureUrl();
    // Written by the worker and read by the completion step after it, through the same shared
    // string.
    auto error = std::make_shared<QString>();
    StartWorker(
        QStringLiteral("TformMain.actSelectionSendToEmailExecute:frmInfo.Finish"),
        [search, email, thumbnails, relay, placeholder, error] {
            try {
                ForwardCheckedAds(*search, email, thumbnails, relay, placeholder);
            } catch (const std::exception&) {
                *error = CurrentExceptionMessage();
            }
        },
        [email, error] {
            if (UiHooks().BusyVisible()) {
                UiHooks().BusyFinish();
            }
            if (!error->isEmpty()) {
                // A forwarding error goes to the log, not to a dialog as a reply run's errors do.
                Logger().Error(
                    QStringLiteral(
                        "The mail was NOT sent successfully. \r\nThe following error occured: \r\n") +
                    *error);
            } else {
                UiHooks().ShowInformation(
                    QStringLiteral("The message was sent to: ") + email + kCrLf +
                    QStringLiteral("It should arrive in your mailbox in a few minutes.") + kCrLf +
                    QStringLiteral("Thanks!"));
            }
        });
    // No cancel callback is given, so this run cannot be stopped from the busy dialog.
    UiHooks().BusyExecute(false, false, nullptr);
}

// ---- Auto-reply queue

void TReplyActions::actClearAutoReplyQueueExecute() {
    TAutoReplyThread& queue = fHost.ActionsSession().AutoReplyThread();
    // The question defaults to No and shows how many replies are waiting.
    if (UiHooks().ConfirmDefaultNo(QStringLiteral("Currently there are ") +
                                   QString::number(queue.GetCount()) +
                                   QStringLiteral(" in the auto-reply queue.") + QStringLiteral("\r\n\r\n") +
                                   QStringLiteral("Do you want to clear all the waiting replies?"))) {
        queue.ClearQueuedRepliesForCampaign(nullptr);
    }
}
