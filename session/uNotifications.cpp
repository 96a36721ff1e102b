#include "uNotifications.h"

#include "uAlert.h"
#include "uClock.h"
#include "uEmailReplyHistory.h"
#include "uExceptions.h"
#include "uFilter.h"
#include "uGSMNetworks.h"
#include "uLogger.h"
#include "uMailAddress.h"
#include "uMailRelay.h"
#include "uMimeMessage.h"
#include "uSearch.h"
#include "uSendEmailJob.h"
#include "uSettings.h"
#include "uShutdown.h"
#include "uSmtpClient.h"
#include "uSmtpRoute.h"
#include "uTextUtils.h"
#include "uUser.h"

#include <mutex>
#include <optional>

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QString kProductName = QStringLiteral("Quorvane");
constexpr int kSmsTextLimit = 250;
constexpr std::chrono::milliseconds kFollowUpPause{5000};

// Lets go of the search's data lock for the life of the object and takes it again after, so that
// the site threads can hand in their results while a notice is on the network or waits. The lock
// is recursive and some callers reach here holding it more than once (an automatic run that
// started no site search): every level this thread holds is let go and taken back, or the lock
// would stay held over the whole send.
class TLockReleased {
public:
    explicit TLockReleased(TVCriticalSection& aLock)
        : fLock(aLock) {
        while (fLock.IsHeldByCurrentThread()) {
            fLock.Release();
            ++fLevels;
        }
    }
    ~TLockReleased() {
        for (int level = 0; level < fLevels; ++level) {
            fLock.Acquire();
        }
    }
    TLockReleased(const TLockReleased&) = delete;
    TLockReleased& operator=(const TLockReleased&) = delete;

private:
    TVCriticalSection& fLock;
    int fLevels = 0;
};

QString Cell(const QString& aText) {
    return QStringLiteral("<td>") + EscapeHTML(aText) + QStringLiteral("</td>") + kCRLF;
}

// Locale-independent, as every number the program sends.
QString PriceText(double aPrice) {
    return aPrice > 0 ? QString::number(aPrice, 'g', 15) : QStringLiteral("-");
}

QString DigestRow(const IEntry& aEntry, bool aThumbnails, const QString& aPlaceholderPictureUrl) {
    // The link and the picture address come from the site: inside an attribute they are escaped
    // as attribute values, so a quote in them cannot add markup to the user's mail.
    const QString link = aEntry.GetLink();
    const QString href = EscapeHTMLAttribute(link);
    QString row = QStringLiteral("<tr>") + kCRLF;
    if (aThumbnails) {
        const QString imageUrl = aEntry.GetImageUrl();
        row += QStringLiteral("<td style=\"text-align: center;\"><a href=\"") + href +
               QStringLiteral("\"><img src=\"") +
               EscapeHTMLAttribute(imageUrl.isEmpty() ? aPlaceholderPictureUrl : imageUrl) +
               QStringLiteral("\" /></a></td>") + kCRLF;
    }
    row += Cell(aEntry.GetDate());
    row += QStringLiteral("<td><div><a href=\"") + href + QStringLiteral("\">") +
           EscapeHTML(aEntry.GetName()) +
           QStringLiteral("</a></div><div style=\"font-size: 80%; font-style: italic;\">") +
           EscapeHTML(link) + QStringLiteral("</div></td>") + kCRLF;
    row += Cell(PriceText(aEntry.GetPrice()));
    row += Cell(aEntry.GetLocationString());
    row += Cell(aEntry.GetCategoryString());
    row += QStringLiteral("</tr>") + kCRLF;
    return row;
}

TRelaySettings RelaySettings(const TSearchServices& aServices) {
    return aServices.Settings ? RelaySettingsOf(*aServices.Settings) : TRelaySettings();
}

QString PlaceholderPictureUrl(const TSearchServices& aServices) {
    return aServices.Settings ? aServices.Settings->PlaceholderPictureUrl()
                              : SettingsKeyDef(TSettingsKey::PlaceholderPictureUrl).Default.toString();
}

// The SMS through the relay, when the user has a phone, the alert asks for it and the settings name
// a gateway. Any failure is left at a debug line: the notice is not worth a warning window.
void SendSms(TSearch& aSearch, const TNewResultsDigest& aDigest, const QString& aSearchName) {
    const TSearchServices& services = aSearch.Services();
    TAlert& alert = AlertOf(aSearch);
    if (services.CurrentUser == nullptr || services.Settings == nullptr) {
        return;
    }
    const QString phone = services.CurrentUser->Phone();
    if (phone.isEmpty() || !alert.SendToSMS() || !services.Settings->CanSendSMS()) {
        return;
    }
    try {
        TRelayMail mail;
        mail.To = services.Settings->GetEmailToSMSAddress(
            phone, [networks = services.GSMNetworks](int aNetworkId) -> std::optional<QString> {
                const TGSMNetwork* network = networks ? networks->GetNetworkByID(aNetworkId) : nullptr;
                return network ? std::optional<QString>(network->Address()) : std::nullopt;
            });
        mail.Subject = aSearchName;
        mail.IsPlainTextOnly = true;
        mail.Message = NewResultsSmsText(aDigest.Taken, alert.IncludeResults(), aSearchName);
        const TRelaySettings relay = RelaySettings(services);
        const TLockReleased unlocked(aSearch.CriticalSection());
        SendRelayMail(relay, mail);
    } catch (...) {
        Logger().Debug(QStringLiteral("The new-results SMS of the search \"") + aSearchName +
                       QStringLiteral("\" was not sent: ") + CurrentExceptionMessage());
    }
}

// One SMTP send through the alert's account, under the account's send lock so that it never runs
// beside another send of the same account; the account's status tells how it went. The error
// message when it failed.
std::optional<QString> SendBySmtp(const TSearchServices& aServices, IEmailAccount& aAccount,
                                  const QString& aRecipients, const QString& aSubject, const QString& aBody,
                                  const QString& aSearchName) {
    const TVLock sendLock(aAccount.GetSendCriticalSection());
    const TSendingMark sending(aAccount);
    std::optional<QString> error;
    try {
        const std::unique_ptr<TSmtpClient> smtp = aAccount.CreateSmtpClient();
        const std::unique_ptr<TMimeMessage> mail = aAccount.CreateIdMessage();
        mail->Recipients = ParseAddressList(aRecipients);
        mail->Subject = aSubject;
        mail->Body = aBody;
        mail->ContentType = QStringLiteral("text/html");
        smtp->Send(*mail);
        const TMessagingServicesPtr& messaging = aServices.MessagingServices;
        if (messaging && messaging->ReplyHistory != nullptr) {
            messaging->ReplyHistory->Add(Clock()->Now(), mail->From.Address, mail->RecipientsText(), aSubject,
                                         aBody, aSearchName, QString());
        }
    } catch (const ESmtpError& e) {
        error = SmtpErrorMessage(aAccount.GetSMTPHost(), e);
    } catch (...) {
        error = CurrentExceptionMessage();
    }
    aAccount.SetStatus(error ? asWarning : asOk);
    aAccount.SetExceptionText(error.value_or(QString()));
    return error;
}

// The e-mail of one digest. False when the SMTP send failed: the results of this digest are marked
// again (only they: the others were mailed already or were never taken) and a retry is due. A
// relay failure is only noted, with no retry.
bool SendEmail(TSearch& aSearch, const TNewResultsDigest& aDigest, const QString& aSearchName,
               const QString& aRecipients) {
    const TSearchServices& services = aSearch.Services();
    const QString subject = NewResultsEmailSubject(aSearchName);
    const QString body = NewResultsEmailBody(aSearchName, aDigest);
    const IEmailAccountPtr account = AlertOf(aSearch).SmtpEmailAccount();
    if (!account) {
        try {
            TRelayMail mail;
            mail.To = aRecipients;
            mail.Subject = subject;
            mail.Content = cRelayContentHtml;
            mail.Message = body;
            const TRelaySettings relay = RelaySettings(services);
            const TLockReleased unlocked(aSearch.CriticalSection());
            SendRelayMail(relay, mail);
        } catch (...) {
            Logger().Debug(QStringLiteral("The new-results e-mail of the search \"") + aSearchName +
                           QStringLiteral("\" was not sent through the mail relay: ") +
                           CurrentExceptionMessage());
        }
        return true;
    }
    std::optional<QString> error;
    {
        const TLockReleased unlocked(aSearch.CriticalSection());
        error = SendBySmtp(services, *account, aRecipients, subject, body, aSearchName);
    }
    if (!error) {
        return true;
    }
    for (const IEntryPtr& entry : aDigest.Taken) {
        entry->SetIncludeInEmailDigest(true);
    }
    Logger().Error(QStringLiteral("Error sending email notification message with: ") +
                   account->GetUsername() + kCRLF + kCRLF + *error);
    return false;
}

struct TPassResult {
    bool Passed = false; // got past the alert's gates
    int Limit = 0;
    int Count = 0;
    bool RetryDue = false;
};

// One digest with its SMS and e-mail, as far as the alert lets it go. Under the data lock.
TPassResult RunPass(TSearch& aSearch, TNotifySource aSource, bool aSMS, bool aEMail) {
    TPassResult result;
    TAlert& alert = AlertOf(aSearch);
    if (!alert.Enabled()) {
        return result;
    }
    const THowOften howOften = alert.HowOften();
    if (howOften == hoWhenSearchCompletes && aSource == nsSearching) {
        return result;
    }
    const QDateTime now = aSearch.Now();
    if (howOften == hoDaily) {
        const QDateTime sentAt = aSearch.NotificationsWereSentAt();
        if (sentAt.isValid() && sentAt.date() == now.date()) {
            return result;
        }
        if (alert.SendAt().time() > now.time()) {
            return result;
        }
    }
    aSearch.SetNotificationsWereSentAt(now);
    result.Passed = true;
    result.Limit = alert.MessageLength();

    const TNewResultsDigest digest = MakeNewResultsDigest(aSearch, result.Limit, alert.ImageThumbsInEmail(),
                                                          PlaceholderPictureUrl(aSearch.Services()));
    result.Count = digest.Count;
    if (digest.Taken.empty()) {
        return result;
    }
    const QString searchName = aSearch.Name();
    if (aSMS) {
        SendSms(aSearch, digest, searchName);
    }
    const QString recipients = alert.Email();
    if (aEMail && !recipients.isEmpty() && alert.SendToEmail()) {
        result.RetryDue = !SendEmail(aSearch, digest, searchName, recipients);
    }
    return result;
}

void PauseBeforeFollowUp(TSearch& aSearch) {
    const TLockReleased unlocked(aSearch.CriticalSection());
    const auto& pause = aSearch.Services().NotificationFollowUpPause;
    if (pause) {
        pause();
    } else {
        SleepInterruptible(kFollowUpPause);
    }
}

} // namespace

TNewResultsDigest MakeNewResultsDigest(TSearch& aSearch, int aLimit, bool aThumbnails,
                                       const QString& aPlaceholderPictureUrl) {
    const TVLock lock(aSearch.CriticalSection());
    TNewResultsDigest digest;
    digest.Table = QStringLiteral("<table cellpadding=\"5px;\"><tr>");
    if (aThumbnails) {
        digest.Table += QStringLiteral("<th style=\"text-align: center;\">Image</th>");
    }
    digest.Table +=
        QStringLiteral("<th>Date</th><th>Caption</th><th>Price</th><th>Location</th><th>Category</th>"
                       "</tr>");
    for (const IEntryPtr& entry : aSearch.SearchResults()) {
        if (!entry->GetIncludeInEmailDigest() || !aSearch.Filter().EntryPassesBool(*entry, true)) {
            continue;
        }
        ++digest.Count;
        if (aLimit > 0 && digest.Count > aLimit) {
            continue;
        }
        entry->SetIncludeInEmailDigest(false);
        digest.Table += DigestRow(*entry, aThumbnails, aPlaceholderPictureUrl);
        digest.Taken.push_back(entry);
    }
    digest.Table += QStringLiteral("</table>");
    return digest;
}

QString NewResultsSmsText(const std::vector<IEntryPtr>& aTaken, bool aIncludeResults,
                          const QString& aSearchName) {
    if (!aIncludeResults) {
        return QStringLiteral("New results available for:") + EscapeHTML(aSearchName);
    }
    QString text;
    for (const IEntryPtr& entry : aTaken) {
        text += entry->GetName() + QLatin1Char('\n');
        if (text.size() > kSmsTextLimit) {
            break;
        }
    }
    return text;
}

QString NewResultsEmailSubject(const QString& aSearchName) {
    return QStringLiteral("New results available for ") + aSearchName;
}

QString NewResultsEmailBody(const QString& aSearchName, const TNewResultsDigest& aDigest) {
    return QStringLiteral("<p>There are new results available for your search named <b>") +
           EscapeHTML(aSearchName) + QStringLiteral("</b>.</p>") + kCRLF + QStringLiteral("<p>Listing 1 - ") +
           QString::number(aDigest.Taken.size()) + QStringLiteral(" of ") + QString::number(aDigest.Count) +
           QStringLiteral(".</p>") + kCRLF + aDigest.Table + kCRLF + QStringLiteral("<p>Thanks, <br/> the ") +
           kProductName + QStringLiteral(" team!</p>") + kCRLF +
           QStringLiteral("<p>This is an automatically generated email. Please do not reply!</p>");
}

void SendNewResultsNotifications(TSearch& aSearch, TNotifySource aSource, bool aSMS, bool aEMail,
                                 bool aCanNotifyRecurively, bool aIsRetrying) {
    std::unique_lock<TVCriticalSection> ownLock(aSearch.CriticalSection(), std::defer_lock);
    if (!aSearch.CriticalSection().IsHeldByCurrentThread()) {
        ownLock.lock();
    }
    // Follow-ups are turns of this loop, so a limit of one result per message over thousands of
    // results costs no stack.
    bool retrying = aIsRetrying;
    while (!IsApplicationTerminating()) {
        // The user saw what a run of their own found: nobody is told, and a daily alert's day is
        // not used up by it. A campaign imported from someone else's file tells nobody until the
        // user trusts it: its recipients, its account and its schedule came with the file. Its
        // marked results wait for the trust. Both asked on every turn, as either may change while
        // a notice is on its way.
        if (aSearch.CalledFromUser() || !aSearch.IsTrusted()) {
            return;
        }
        const TPassResult pass = RunPass(aSearch, aSource, aSMS, aEMail);
        if (!pass.Passed || !aCanNotifyRecurively) {
            return;
        }
        if (pass.RetryDue) {
            // One retry per failing message; when the retry fails too the run ends and the marked
            // results wait for the next one.
            if (retrying) {
                return;
            }
            retrying = true;
        } else if (pass.Limit > 0 && pass.Limit < pass.Count) {
            retrying = false;
        } else {
            return;
        }
        if (aSource == nsSearching) {
            PauseBeforeFollowUp(aSearch);
        }
    }
}
