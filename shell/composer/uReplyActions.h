// The results' mail and script commands: reply to the checked ads with one composed message (each
// ad its own evaluated copy, sent on a worker behind the busy dialog), mail the checked ads to an
// address as an HTML table and clear the auto-reply queue. The main window places the commands and
// answers the host questions; the script and reply-history commands are the messaging windows' own.
#pragma once

#include "uEmailMessageWithAccounts.h"
#include "uEntry.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QAction;
class QIcon;
class QWidget;
class TSearch;
class TSession;
class TformSendMail;

// What the actions need of the window around them.
class IReplyActionsHost {
public:
    virtual ~IReplyActionsHost() = default;
    virtual TSession& ActionsSession() const = 0;
    virtual QWidget* ActionsParent() const = 0;
    virtual std::shared_ptr<TSearch> ActionsCurrentSearch() const = 0;
    // Checks every visible result of the current search / clears every check mark.
    virtual void ActionsSelectAll() = 0;
    virtual void ActionsSelectNone() = 0;
    // Repaints the results view.
    virtual void ActionsRepaintResults() = 0;
};

// The counts of one reply run.
struct TReplyRunResult {
    int Count = 0;
    int ErrorCaptcha = 0;
    QString Exception; // "\r\n  - " + message per failed entry
    // Ads whose page or reply details could not be read, so nothing went to them.
    int NotRead = 0;
};

// The summary a reply run ends with (information), and the warning before it when there were errors.
QString ReplySummary(const TReplyRunResult& aResult);
QString ReplyErrorsWarning(const TReplyRunResult& aResult);

class TReplyActions : public QObject {
    Q_OBJECT
public:
    static inline const QString kRepliedAlready =
        QStringLiteral("There are ads that have already been replied. Do you wish to reply again anyway?");
    static inline const QString kNoListings = QStringLiteral("There are no listings to reply to.");
    static inline const QString kNoValidAddress = QStringLiteral("Please specify a valid Email address.");

    explicit TReplyActions(IReplyActionsHost& aHost, QObject* aParent = nullptr);
    ~TReplyActions() override;

    // The pictures of "Reply by Email" (aReply) and "Share by Email".
    static QIcon EnvelopeIcon(bool aReply);

    // The composer, made on first use.
    TformSendMail& Composer();

    // Gathers the entries to answer and hands them to ReplyToEntries.
    void ReplyWithEmail();
    // The composer for aEntries, then the reply worker behind the modal busy dialog.
    void ReplyToEntries(std::vector<IEntryPtr> aEntries);
    void actSelectionSendToEmailExecute();
    void actClearAutoReplyQueueExecute();

    // Whether a reply run is going on.
    bool Replying() const { return fReplying; }

    QAction* actSelectionReply = nullptr;
    QAction* actSelectionSendToEmail = nullptr;
    QAction* actClearAutoReplyQueue = nullptr;

private:
    IReplyActionsHost& fHost;
    QPointer<TformSendMail> fComposer;
    IEmailMessageWithAccountsPtr fMessageToSend;
    bool fReplying = false;
};
