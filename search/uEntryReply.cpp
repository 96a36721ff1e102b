// Answering an ad (TEntry::Reply): where the reply goes, whether the search still wants it sent,
// the message evaluated for this ad, and the send through the message's accounts.
#include "uAdReadFailures.h"
#include "uAdTextUtils.h"
#include "uEmailMessageInterfaces.h"
#include "uEntry.h"
#include "uIgnoredAddresses.h"
#include "uLogger.h"
#include "uSearch.h"
#include "uTextUtils.h"

namespace {
// The search does not answer aDestination: it is listed, or the search ignores every Craigslist
// relay address or every other address.
bool IsIgnoredDestination(const TSearch& aSearch, const QString& aDestination) {
    const bool relay = IsCraigslistEmailAddress(aDestination);
    return (relay && aSearch.IgnoreAllCraigslistEmailAddresses()) ||
           (!relay && aSearch.IgnoreAllNonCraigslistEmailAddresses()) ||
           IsIgnoredAddress(aSearch.IgnoredEmailAddresses(), aDestination);
}

// A reply that found no address because reading the ad failed: a CAPTCHA wants a person, so that
// stays an error; any other failure says nothing of the ad, and a later reply reads it again.
TSendResult ReadFailedResult(const QString& aContactError) {
    return aContactError == QLatin1String("captcha") ? srError : srNotRead;
}
} // namespace

TSendResult TEntry::Reply(IEmailMessageWithAccounts& aMessage, bool aFromAutoReply) {
    const std::shared_ptr<TSearch> search = GetCampaign();
    // A ClassifiedAds ad is answered through the form on its page.
    const bool formReply = fFromSite == ssClassifiedAds;
    QString destination;
    if (formReply) {
        destination = fLink;
    } else {
        if (GetContact().isEmpty() && !fNoContact) {
            const TAdReadFailures failures;
            const QString email = GetEntryEmail(*this);
            if (email.isEmpty() && (failures.Count() > 0 || AdReadStopped())) {
                // A read that failed (refused, timed out, an error status, a block) or was cut short
                // tells neither the address nor that there is none: the next reply reads again.
                return ReadFailedResult(GetEntryContactInfoLastError());
            }
            SetContact(email);
            // Only a reading that worked and found no address is final: one that failed (a
            // time-out, a block) is tried again by the next reply, which the auto-reply queue
            // makes until it succeeds.
            fNoContact = email.isEmpty() && GetEntryContactInfoLastError().isEmpty();
        }
        destination = GetContact();
        if (!destination.contains(QLatin1Char('@'))) {
            const QString contactError = GetEntryContactInfoLastError();
            return contactError.isEmpty() ? srSkipped : ReadFailedResult(contactError);
        }
    }
    if (search && IsIgnoredDestination(*search, destination)) {
        return srSkipped;
    }

    std::unique_ptr<IReplyScriptHost> script;
    TTextEvaluators evaluators;
    if (search) {
        const TSearchServices& services = search->Services();
        if (services.ContentTags != nullptr) {
            evaluators.push_back(services.ContentTags);
        }
        if (services.MakeReplyScriptHost) {
            script = services.MakeReplyScriptHost();
        }
    }
    if (script) {
        script->SetLocalVar(QStringLiteral("cancel"), false);
        script->SetLocalVar(QStringLiteral("url"), fLink);
        script->SetLocalVar(QStringLiteral("date"), fDate);
        script->SetLocalVar(QStringLiteral("caption"), fName);
        script->SetLocalVar(QStringLiteral("price"), fPrice);
        script->SetLocalVar(QStringLiteral("location"), fLocationString);
        script->SetLocalVar(QStringLiteral("category"), fCategoryString);
        script->SetLocalVar(QStringLiteral("email"), destination);
        script->SetLocalVar(QStringLiteral("GUID"), GenerateGUID());
        evaluators.push_back(script.get());
    }
    aMessage.EvalSubject(evaluators);
    aMessage.EvalBody(evaluators);
    if (script && script->GetLocalVar(QStringLiteral("cancel")).toBool()) {
        return srSkipped;
    }

    const TSendResult result =
        aMessage.SendTo(destination, search ? search->Name() : QString(), fLink, fName);
    if (result == srNoAccounts && !aFromAutoReply) {
        Logger().Error(
            QStringLiteral("All your email accounts have reached the usage limit and the message will "
                           "NOT be sent.You can either increase the limit or add more accounts.") +
            QStringLiteral("\r\n\r\nPost URL: \r\n") + fLink +
            QStringLiteral("\r\n\r\nMessage subject: \r\n") + aMessage.GetSubject());
    }
    if (result == srOK) {
        SetReplied(true);
        // The same address is not answered again from this search.
        if (search) {
            search->IgnoredEmailAddresses().Add(destination);
        }
    }
    return result;
}
