// The export's "Contact name" of Craigslist ads read through the program's hidden browser against a
// local ad site: a page that did not load is not read, so nothing is kept for it and the export
// says so; once the page answers, the next export reads the name. An ad the site says is gone has
// no name, which is kept and not asked for again.
#include "HiddenBrowserTestSupport.h"
#include "uClReplyInfoExtractorCef.h"
#include "uHiddenBrowsers.h"
#include "uResultsExport.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSelectionActions.h"
#include "uSettings.h"
#include "uSiteHosts.h"

#include <QScopeGuard>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class ExportContactNameBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        fSettings.SetContactInfoExtractionSeconds(0);
        fSettings.SetUseBrowserToExtractCraigslistContactInfo(true);
        OverrideSiteHosts(ssCraigslist,
                          TSiteHosts{fSite.HostAndPort(), fSite.HostAndPort(), fSite.HostAndPort()});
        fExtractor = TClReplyInfoExtractorCef::Create(ShortTimings());
        fExtractor->SetSettings(&fSettings);
        BindHiddenBrowser(fExtractor, fPage.Page());
        SetContactExtractorSource([extractor = fExtractor] { return extractor; });
        auto services = std::make_shared<TSearchServices>();
        services->Settings = &fSettings;
        fSearch = TSearch::Create(services);
    }
    void TearDown() override {
        SetContactExtractorSource({});
        EXPECT_TRUE(fExtractor->Shutdown(5s));
        fExtractor.reset();
        // Before the settings write themselves back at their end.
        fSettings.SetUseBrowserToExtractCraigslistContactInfo(false);
        ResetSiteHosts();
    }
    IEntryPtr Ad(const QString& aTitle, const QString& aLink) {
        TParsedEntry parsed;
        parsed.Name = aTitle;
        parsed.Link = aLink;
        parsed.Site = ssCraigslist;
        return std::make_shared<TEntry>(fSearch, parsed);
    }
    // The export of the caption and contact name on a worker, as the window runs it (the hidden
    // browser is never waited for on this thread, which keeps running it meanwhile); aUnread gets
    // the count of ads not read.
    QStringList Export(const std::vector<IEntryPtr>& aEntries, int& aUnread) {
        TExportOptions options;
        options.Date = options.Price = options.Location = options.Category = options.AdURL = options.Color =
            options.StockNumber = false;
        options.Caption = options.Seller = true;
        options.Separator = QStringLiteral(";");
        options.Locale = QLocale::c();
        auto exporting =
            std::async(std::launch::async, [&] { return ExportToCSV(aEntries, options, {}, {}, &aUnread); });
        EXPECT_TRUE(WaitFor([&] { return exporting.wait_for(0s) == std::future_status::ready; }, 120s));
        return exporting.get();
    }
    static QString Seller(const IEntryPtr& aEntry) {
        const IEntryPropertiesPtr properties = aEntry->GetEntryProperties();
        return properties->HasProp(QStringLiteral("seller"))
                   ? properties->GetPropValue(QStringLiteral("seller"))
                   : QStringLiteral("<none>");
    }

    TAdSite fSite;
    THiddenPage fPage;
    TSettings fSettings;
    std::shared_ptr<TClReplyInfoExtractorCef> fExtractor;
    std::shared_ptr<TSearch> fSearch;
};

} // namespace

TEST_F(ExportContactNameBrowser, APageThatDidNotLoadIsReadAgainAndAPageThatIsGoneIsNot) {
    const TClosedLoopbackPort refusing;
    ASSERT_NE(refusing.Port(), 0);
    const IEntryPtr refused = Ad(QStringLiteral("Refused truck"),
                                 QStringLiteral("http://127.0.0.1:%1/p/ok/71.html").arg(refusing.Port()));
    const IEntryPtr failing = Ad(QStringLiteral("Failing truck"), fSite.Url(QStringLiteral("/p/ok/72.html")));
    const IEntryPtr gone = Ad(QStringLiteral("Gone truck"), fSite.Url(QStringLiteral("/p/ok/73.html")));
    fSite.SetStatus(QStringLiteral("72"), 500);
    fSite.SetStatus(QStringLiteral("73"), 404);

    int unread = -1;
    EXPECT_EQ(Export({refused, failing, gone}, unread),
              (QStringList{"Caption;Contact name", "Refused truck; ", "Failing truck; ", "Gone truck; "}));
    EXPECT_EQ(unread, 2);
    EXPECT_EQ(TSelectionActions::ExportUnreadMessage(unread),
              QStringLiteral("Results were exported, but 2 ads could not be read, so some of their columns "
                             "marked * (odometer, ZIP code, contact name...) are empty. Do you wish to open "
                             "the file now?"));
    EXPECT_EQ(Seller(refused), QStringLiteral("<none>"));
    EXPECT_EQ(Seller(failing), QStringLiteral("<none>"));
    // The ad its site says is gone has no contact name, for good.
    EXPECT_EQ(Seller(gone), QString());
    EXPECT_EQ(failing->GetEntryContactInfoLastError(), QStringLiteral("error"));
    // A failed reading gives no text to look into, not its failure word (read on a worker, as
    // every reading through the hidden browser is).
    auto reading = std::async(std::launch::async, [&failing] { return failing->ReadEntryContactInfoText(); });
    ASSERT_TRUE(WaitFor([&] { return reading.wait_for(0s) == std::future_status::ready; }, 120s));
    const TEntryText text = reading.get();
    EXPECT_FALSE(text.Read);
    EXPECT_EQ(text.Text, QString());

    // The site answers again: the failed ad is read, the gone one is not asked for.
    fSite.SetStatus(QStringLiteral("72"), 200);
    const int goneRequests = fSite.Requests(QStringLiteral("/p/ok/73.html"));
    EXPECT_EQ(Export({failing, gone}, unread),
              (QStringList{"Caption;Contact name", "Failing truck;Pat Seller 72", "Gone truck; "}));
    EXPECT_EQ(unread, 0);
    EXPECT_EQ(Seller(failing), QStringLiteral("Pat Seller 72"));
    EXPECT_EQ(fSite.Requests(QStringLiteral("/p/ok/73.html")), goneRequests);
}
