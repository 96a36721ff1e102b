/*
 * Builds an HTML mail of ads and sends it through the relay. ForwardCheckedAds collects the
 * checked entries of a search's filtered results while holding the search and filter locks. It
 * then builds the subject from the search name and the body with ForwardAdsPage, and hands both to
 * SendRelayMail.
 */
#include "uForwardAds.h"

#include "uExceptions.h"
#include "uFilter.h"
#include "uResultsColumns.h"
#include "uSearch.h"
#include "uTextUtils.h"

namespace {

// Each row and cell ends with CRLF, the line ending of mail text.
const QString kCrLf = QStringLiteral("\r\n");

// The price cell: the list's general format, "-" when there is none.
QString PriceCell(double aPrice) {
    // A price of zero or below counts as none: 0 gives "-", while 12.5 goes through PriceText.
    return aPrice > 0 ? PriceText(aPrice) : QStringLiteral("-");
}

} // namespace

QString ForwardAdsPage(std::span<const IEntryPtr> aEntries, bool aThumbnails,
                       const QString& aPlaceholderPicture) {
    QString page = QStringLiteral("<html><head></head><body>") +
                   QStringLiteral("<p>Below are the results you requested. </p> ") +
                   QStringLiteral("<table cellpadding=\"5px;\">") + QStringLiteral("<tr>");
    // The picture header and each row's picture cell depend on the same flag, so the header and
    // the rows keep the same column count: six with thumbnails and five without.
    if (aThumbnails) {
        page += QStringLiteral("<th style=\"text-align: center;\">Image</th>");
    }
    page += QStringLiteral("<th>Date</th>") + QStringLiteral("<th>Caption</th>") +
            QStringLiteral("<th>Price</th>") + QStringLiteral("<th>Location</th>") +
            QStringLiteral("<th>Category</th>") + QStringLiteral("</tr>");
    for (const IEntryPtr& entry : aEntries) {
        // The link is escaped once and reused in both the picture anchor and the caption anchor.
        const QString link = EscapeHTMLAttribute(entry->GetLink());
        page += QStringLiteral("<tr>") + kCrLf;
        if (aThumbnails) {
            const QString image = entry->GetImageUrl().isEmpty() ? aPlaceholderPicture : entry->GetImageUrl();
            page += QStringLiteral("<td style=\"text-align: center;\"><a href=\"") + link +
                    QStringLiteral("\"><img src=\"") + EscapeHTMLAttribute(image) +
                    QStringLiteral("\" /></a></td>") + kCrLf;
        }
        page += QStringLiteral("<td>") + EscapeHTML(entry->GetDate()) + QStringLiteral("</td>") + kCrLf;
        page += QStringLiteral("<td>") + QStringLiteral("<div><a href=\"") + link + QStringLiteral("\">") +
                EscapeHTML(entry->GetName()) + QStringLiteral("</a></div>") +
                QStringLiteral("<div style=\"font-size: 80%; font-style: italic;\">") +
                EscapeHTML(entry->GetLink()) + QStringLiteral("</div>") + QStringLiteral("</td>") + kCrLf;
        page += QStringLiteral("<td>") + EscapeHTML(PriceCell(entry->GetPrice())) + QStringLiteral("</td>") +
                kCrLf;
        page +=
            QStringLiteral("<td>") + EscapeHTML(entry->GetLocationString()) + QStringLiteral("</td>") + kCrLf;
        page +=
            QStringLiteral("<td>") + EscapeHTML(entry->GetCategoryString()) + QStringLiteral("</td>") + kCrLf;
        page += QStringLiteral("</tr>") + kCrLf;
    }
    page += QStringLiteral("</table>") + QStringLiteral("<p><br/>Thanks, <br/> the ") +
            QStringLiteral("Quorvane") + QStringLiteral(" team!</p>") + QStringLiteral("</body>") +
            QStringLiteral("</html>");
    return page;
}

QString ForwardAdsSubject(const QString& aSearchName) {
    return QStringLiteral("Search results for: ") + aSearchName;
}

void ForwardCheckedAds(TSearch& aSearch, const QString& aAddress, bool aThumbnails,
                       const TRelaySettings& aRelay, const QString& aPlaceholderPicture) {
    std::vector<IEntryPtr> checked;
    QString name;
    {
        // The search lock is taken before the filter lock. Only the name and the checked entries
        // are copied under them, so building the page and sending it run without holding either
        // lock.
        const TVLock lock(aSearch.CriticalSection());
        const TVLock filterLock(aSearch.Filter().CriticalSection());
        name = aSearch.Name();
        for (const IEntryPtr& entry : aSearch.Filter().Results()) {
            if (entry->GetChecked()) {
                checked.push_back(entry);
            }
        }
    }
    // Nothing is built or sent when no result is checked.
    if (checked.empty()) {
        throw Exception(kNoSelectedResults);
    }
    TRelayMail mail;
    mail.To = aAddress;
    mail.Subject = ForwardAdsSubject(name);
    mail.Content = cRelayContentHtml;
    mail.Message = ForwardAdsPage(checked, aThumbnails, aPlaceholderPicture);
    SendRelayMail(aRelay, mail);
}
