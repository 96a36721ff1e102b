// A reply message with the sending accounts the user ticked for it. For each recipient it picks
// the account to send through: accounts that reached the usage limit drop out, and the rotation
// strategy of the settings chooses among the others.
#pragma once

#include "uEmailAccount.h"
#include "uEmailMessage.h"
#include "uMessagingServices.h"
#include "uSendResult.h"
#include "uVCriticalSection.h"

#include <functional>
#include <memory>
#include <vector>

class TObjectsStorage;

// The account to send through among aAccounts, or nullptr when none is left: with aUsageLimit
// above 0 only accounts with fewer sends than that in their usage window take part (with 0 all
// do); aStrategy (a TRotateAccountsStrategy value) then takes the first of them, one at an index
// from aRandomIndex (0 .. count-1), or the least used (the earlier account on a tie). Any other
// strategy raises "Unsupported account rotation strategy: " and the value.
IEmailAccountPtr PickEmailAccount(const std::vector<IEmailAccountPtr>& aAccounts, int aUsageLimit,
                                  int aStrategy, const std::function<int(int aBound)>& aRandomIndex);

class TEmailMessageWithAccounts : public TEmailMessage, public IEmailMessageWithAccounts {
public:
    // A new message with no accounts. aServices give the usage limit, the rotation strategy, its
    // random source and the account list that Load looks ids up in; without them there is no
    // limit, the rotation is sequential and Load finds no accounts.
    explicit TEmailMessageWithAccounts(TMessagingServicesPtr aServices = nullptr);
    TEmailMessageWithAccounts(const TEmailMessageWithAccounts&) = delete;
    TEmailMessageWithAccounts& operator=(const TEmailMessageWithAccounts&) = delete;

    std::vector<IEmailAccountPtr>& GetAccounts() override { return fAccounts; }
    void AddAccount(const IEmailAccountPtr& aEmailAccount) override;
    IEmailAccountPtr GetAccountByID(qint32 aID) const override;
    bool HasAccounts() const override;
    TSendResult SendTo(const QString& aEmailAddress, const QString& aCampaignName, const QString& aAdURL,
                       const QString& aAdTitle) override;

    // aObjectID is the PARENT object (an alert's auto-reply object): the "message" under it is read,
    // and the accounts whose ids its "accounts" object lists are found in the account list (ids
    // that are gone are left out).
    void Load(TObjectsStorage& aObjectsStorage, qint32 aObjectID) override;
    // Replaces every "message" under aParentID by this one, with an "accounts" object that lists
    // the account ids in order; returns the new message object's id. A parent id of 0 or below
    // raises, as it would select the messages of every parent.
    qint32 Save(TObjectsStorage& aObjectsStorage, qint32 aParentID) override;

    static QString AccountsObjectType() { return QStringLiteral("accounts"); }
    static QString AccountIdObjectType() { return QStringLiteral("acc_id"); }

private:
    IEmailAccountPtr PickAccount() const;

    mutable TVCriticalSection fCriticalSection{QStringLiteral("TEmailMessageWithAccounts CS")};
    TMessagingServicesPtr fServices;
    std::vector<IEmailAccountPtr> fAccounts;
};
