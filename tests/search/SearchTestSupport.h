// What the search tests share: a world of reference data (places, categories, ZIP codes from
// tests/fixtures/search), a store copied from the template, the services a search needs, and a small
// test engine whose requests the test chooses and whose parser reads the local server's pages:
// one ad per line, "ad|date|title|link|price".
#pragma once

#include "ManualClock.h"
#include "StoreTestSupport.h"
#include "TestSupport.h"
#include "uBaseSiteSearch.h"
#include "uObjectsStorage.h"
#include "uPlaces.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSiteHosts.h"
#include "uTextUtils.h"
#include "uVSUser.h"
#include "uZipCodes.h"

#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

// Readable test output; the same definition as the other core tests use.
inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}

namespace searchtest {

class TTestResultsParser : public TBaseResultsParser {
public:
    int Parse() override {
        int found = 0;
        for (const QString& line : SplitTextLines(HTML())) {
            const QStringList fields = line.split(QLatin1Char('|'));
            if (fields.size() < 5 || fields[0] != QLatin1String("ad")) {
                continue;
            }
            ReportResult(fields[1], fields[2], fields[3], ExtractDouble(fields[4]), false, QDateTime(),
                         QString(), QString(), QString(), QString(), nullptr);
            ++found;
        }
        return found;
    }
};

// Requests: one base link per path ("http://" + the site's host + path), each asked for Pages
// pages (page N adds "&page=N" to the base link).
class TTestSiteSearch : public TBaseSiteSearch {
public:
    TTestSiteSearch(TSearch& aParent, TSiteSearchEnum aSite)
        : TBaseSiteSearch(aParent) {
        fSite = aSite;
        fRequireLocations = false;
    }

    QStringList Paths;
    int Pages = 1;
    bool MultiplePages = true;
    // When set, making the requests raises this text.
    QString LinksError;
    // When set, requests are form posts with these fields.
    QStringList PostFields;
    std::atomic<int> LinksMade{0};
    // Called on the UI thread as a run starts this site search, before anything of it is started.
    std::function<void()> BeforeStart;

    void Search(TOnSiteSearchProgress aOnProgress, TOnSiteSearchError aOnError) override {
        if (BeforeStart) {
            BeforeStart();
        }
        TBaseSiteSearch::Search(std::move(aOnProgress), std::move(aOnError));
    }

    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override {
        ++LinksMade;
        if (!LinksError.isEmpty()) {
            throw Exception(LinksError);
        }
        TSearchLinks links;
        for (const QString& path : Paths) {
            for (int page = 1; page <= Pages && !aThread.Terminated(); ++page) {
                auto link = std::make_unique<TSearchLink>(QStringLiteral("http://") + SiteHost(fSite) + path);
                if (Pages > 1) {
                    link->SetLinkWithPage(link->BaseLink() + QStringLiteral("&page=") +
                                          QString::number(page));
                }
                link->SetPageToDisplay(page);
                link->SetLocationIndex(0);
                link->SetCategoryIndex(0);
                link->PostParams() = PostFields;
                links.push_back(std::move(link));
            }
        }
        return links;
    }

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override {
        return std::make_shared<TBaseSearchThread>(std::make_unique<TTestResultsParser>(), MultiplePages);
    }
};

inline TTestSiteSearch& TestSite(TSearch& aSearch, TSiteSearchEnum aSite) {
    return dynamic_cast<TTestSiteSearch&>(*aSearch.SiteSearch(aSite));
}

// Reference data, a store and the services of the searches made in one test.
class TWorld {
public:
    explicit TWorld(bool aWithStore = true) {
        fPlaces = TPlaces::CreateFromFile(FixturePath(QStringLiteral("search/Places.xml")));
        fCategories =
            std::make_unique<TCategories>(FixturePath(QStringLiteral("search/Categories.xml")), nullptr);
        fZIPCodes = std::make_unique<TZIPCodes>(FixturePath(QStringLiteral("search/ZipCodes.txt")));
        if (aWithStore) {
            fStorePath = fDir.filePath(QStringLiteral("object_storage.cur"));
            storetest::CopyTemplateStore(fStorePath);
            fStorage = std::make_unique<TObjectsStorage>(fStorePath);
        }
        RebuildServices();
    }

    // Services with the current store handle and hooks; searches made afterwards use them.
    void RebuildServices() {
        auto services = std::make_shared<TSearchServices>();
        services->Storage = fStorage.get();
        services->Places = fPlaces.get();
        services->Categories = fCategories.get();
        services->ZIPCodes = fZIPCodes.get();
        services->CurrentUser = &fUser;
        services->SiteSearchFactory = [](TSearch& aParent,
                                         TSiteSearchEnum aSite) -> std::unique_ptr<TBaseSiteSearch> {
            return std::make_unique<TTestSiteSearch>(aParent, aSite);
        };
        services->NotifyForNewResults = fNotifier;
        services->MakeAlert = fMakeAlert;
        if (fCustomize) {
            fCustomize(*services);
        }
        fServices = services;
    }

    // A second handle on the same store file, as a fresh start of the program would open it.
    void ReopenStore() {
        fStorage.reset();
        fStorage = std::make_unique<TObjectsStorage>(fStorePath);
        RebuildServices();
    }

    TSearchPtr NewSearch() const { return TSearch::Create(fServices); }

    TPlace* Place(qint32 aID) const { return fPlaces->GetPlaceByID(aID); }
    TPlace* Category(qint32 aID) const { return fCategories->GetCategoryByID(aID); }

    // The program's clock while the world lives: 15 June 2026 at noon, moved only by the waits
    // and the test. First, so it is put back last.
    TManualClockScope fClock;
    // Makes the searches' alerts; none by default.
    TSearchAlertFactory fMakeAlert;
    QTemporaryDir fDir;
    QString fStorePath;
    std::unique_ptr<TObjectsStorage> fStorage;
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    std::unique_ptr<TZIPCodes> fZIPCodes;
    TVSUser fUser;
    TNewResultsNotifier fNotifier;
    // Adds what a test's searches need beyond the above (the auto-reply queue, messaging).
    std::function<void(TSearchServices&)> fCustomize;
    std::shared_ptr<const TSearchServices> fServices;
};

} // namespace searchtest
