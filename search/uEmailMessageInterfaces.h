// What an entry's reply needs of a message: its texts as typed and as evaluated, and the send
// through its accounts. The messages themselves and the accounts live in messaging.
#pragma once

#include "uSendResult.h"
#include "uTextEvaluator.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TObjectsStorage;
class IEmailAccount;
using IEmailAccountPtr = std::shared_ptr<IEmailAccount>;

// A message's texts as typed and as evaluated. Messages have no lock: one message is evaluated
// and sent for one recipient at a time, on one thread (the evaluated texts live in the message).
//
// Implementations derive from this interface virtually, so that an extended interface (the message
// with its sending accounts) and the implementation of this one meet in a single base.
class IEmailMessage {
public:
    virtual ~IEmailMessage() = default;

    virtual QString GetId() const = 0;
    virtual QString GetBody() const = 0;
    virtual bool GetIsHTML() const = 0;
    virtual QString GetBCC() const = 0;
    virtual QString GetSubject() const = 0;
    virtual bool GetIncludeAdTitleInSubject() const = 0;
    // Full paths of the attached files; owned by the message and changed in place.
    virtual QStringList& GetAttachments() = 0;
    virtual const QStringList& GetAttachments() const = 0;
    virtual void SetBody(const QString& aValue) = 0;
    virtual void SetIsHTML(bool aValue) = 0;
    virtual void SetBCC(const QString& aValue) = 0;
    virtual void SetSubject(const QString& aValue) = 0;
    virtual void SetIncludeAdTitleInSubject(bool aValue) = 0;
    virtual QString GetEmailTrackingAppendix() const = 0;
    virtual void SetEmailTrackingAppendix(const QString& aValue) = 0;
    virtual QString GetBodyEvaled() const = 0;
    // Stores the value untrimmed and marks the body as evaluated.
    virtual void SetBodyEvaled(const QString& aValue) = 0;
    virtual bool GetIsTest() const = 0;
    virtual void SetIsTest(bool aValue) = 0;
    virtual QString GetSubjectEvaled() const = 0;
    // Stores the value without leading and trailing white space and marks the subject as evaluated.
    virtual void SetSubjectEvaled(const QString& aValue) = 0;
    // Reads the props of the "message" object aObjectID.
    virtual void Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) = 0;
    // Adds a new "message" object under aParentID and returns its id.
    virtual qint32 Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) = 0;
    // Evaluates the subject (then the body, with the same evaluators, so variables that a script
    // block of the subject sets are seen by the body's blocks).
    virtual void EvalSubject(const TTextEvaluators& aEvaluators) = 0;
    virtual void EvalBody(const TTextEvaluators& aEvaluators) = 0;

    // Whether the subject or body went through evaluation (EvalSubject/EvalBody or the setters).
    virtual bool GetSubjectIsEvaled() const = 0;
    virtual bool GetBodyIsEvaled() const = 0;
    // The texts that a send uses: the evaluated text once the message was evaluated, even when it
    // came out empty (so an ad poster never receives unexpanded tags or script source), else the
    // text as typed.
    virtual QString GetSubjectToSend() const = 0;
    virtual QString GetBodyToSend() const = 0;
};

using IEmailMessagePtr = std::shared_ptr<IEmailMessage>;

class IEmailMessageWithAccounts : public virtual IEmailMessage {
public:
    // The list itself, in the order the user ticked or the store lists the accounts. Not locked:
    // the list is filled before the message is shared between threads.
    virtual std::vector<IEmailAccountPtr>& GetAccounts() = 0;
    // Appends; not locked either.
    virtual void AddAccount(const IEmailAccountPtr& aEmailAccount) = 0;
    // The first account with that id, or nullptr.
    virtual IEmailAccountPtr GetAccountByID(qint32 aID) const = 0;
    virtual bool HasAccounts() const = 0;
    // Sends this message to aEmailAddress (or, for a reply-form ad, its link) through the account
    // that the rotation picks and returns the account's result; srNoAccounts, sending nothing, when
    // every account has reached the usage limit. Raises for an unknown rotation strategy.
    virtual TSendResult SendTo(const QString& aEmailAddress, const QString& aCampaignName,
                               const QString& aAdURL, const QString& aAdTitle) = 0;
};

using IEmailMessageWithAccountsPtr = std::shared_ptr<IEmailMessageWithAccounts>;
