// What the map and timeline tests share: a real Craigslist search over the shipped places, answered
// by a local server that plays every site with a page of results dated in March, and map files made
// in the test.
#pragma once

#include "CriteriaTestSupport.h"
#include "HttpTestPeers.h"
#include "TestSupport.h"
#include "uCraigSitePlace.h"
#include "uFilter.h"
#include "uSearchWindow.h"
#include "uSharedClients.h"
#include "uSiteHosts.h"

#include <QBuffer>
#include <QImage>
#include <QMap>
#include <QUrl>
#include <chrono>
#include <utility>
#include <vector>

namespace maptest {

// A map file: the two pictures saved as BMP, then the property text.
inline QByteArray MapFileBytes(const QImage& aVisible, const QImage& aLocations,
                               const QByteArray& aProperties) {
    QByteArray bytes;
    for (const QImage* image : {&aVisible, &aLocations}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image->save(&buffer, "BMP");
        bytes += buffer.data();
    }
    return bytes + aProperties;
}

inline void WriteFile(const QString& aPath, const QByteArray& aBytes) {
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << aPath.toStdString();
    file.write(aBytes);
}

inline QString ShippedMaps() {
    return QStringLiteral(QV_BUILD_DIR "/data/maps/");
}

// The Craigslist sites on a local server: every site's search page lists Ads[label] results, the
// i-th dated March (1 + i % 9), so a run gives a timeline over several days.
class TCraigslistSites {
public:
    TCraigslistSites() {
        fServer.Server().Get(".*", [this](const httplib::Request& aRequest, httplib::Response& aResponse) {
            const QString site =
                QString::fromStdString(aRequest.get_header_value("Host")).section(QLatin1Char('.'), 0, 0);
            aResponse.set_content(Page(site).toStdString(), "text/html; charset=utf-8");
        });
        fServer.Start();
        const QString port = QString::number(fServer.Port());
        OverrideSiteHosts(ssCraigslist,
                          {QStringLiteral("127.0.0.1:") + port, QStringLiteral("localhost:") + port,
                           QStringLiteral("127.0.0.1:") + port});
    }
    ~TCraigslistSites() { ResetSiteHosts(); }

    QMap<QString, int> Ads; // by the site's host label

private:
    QString Page(const QString& aSite) const {
        QString rows;
        const int count = Ads.value(aSite);
        const int base = static_cast<int>(qHash(aSite) % 100000) * 100;
        for (int i = 0; i < count; ++i) {
            const int day = 1 + (i * 7 + aSite.size()) % 9;
            const int pid = base + i;
            rows +=
                QStringLiteral("<p class=\"row\" data-pid=\"%1\"> <span class=\"txt\"> <span class=\"pl\"> "
                               "<time datetime=\"2026-03-%2 10:00\" title=\"\">Mar %3</time> "
                               "<a href=\"/bik/%1.html\" data-id=\"%1\" class=\"hdrlnk\">Bike %4 in %5</a> "
                               "</span> </span> </p>\n")
                    .arg(pid)
                    .arg(day, 2, 10, QLatin1Char('0'))
                    .arg(day, 2)
                    .arg(i + 1)
                    .arg(aSite);
        }
        return QStringLiteral(
                   "<!DOCTYPE html><html><head><title>bicycles</title></head><body>\n"
                   "<div class=\"toc_legend\"><span class=\"button pagenum\"><span class=\"range\">"
                   "<span class=\"rangeFrom\">1</span> - <span class=\"rangeTo\">%1</span></span> / "
                   "<span class=\"totalcount\">%1</span></span></div>\n<div class=\"content\">\n")
                   .arg(count) +
               rows + QStringLiteral("</div></body></html>\n");
    }

    TLocalHttpServer fServer;
};

class TAlwaysShown : public ISearchResultsView {
public:
    bool ShowsSearch(const TSearch&) const override { return true; }
};

// A campaign over the shipped places and categories that searched these sites (place names of the
// shipped tree) for bicycles, each site answering aAds results.
class TSearchedCampaign {
public:
    explicit TSearchedCampaign(const std::vector<std::pair<QString, int>>& aSites) {
        fClients = std::make_shared<TSharedHttpClients>();
        SetCurrentSharedHttpClients(fClients);
        TSharedClientsSettings settings;
        settings.DataFolder = fData.path();
        fClients->FillSessionClients(settings);
        Search = fWorld.NewSearch();
        Search->SetName(QStringLiteral("Bikes"));
        std::vector<TPlace*> places;
        for (const auto& [name, ads] : aSites) {
            TPlace* place = fWorld.PlaceNamed(name);
            EXPECT_NE(place, nullptr) << name.toStdString();
            if (place == nullptr) {
                continue;
            }
            places.push_back(place);
            fSites.Ads.insert(QUrl(place->CraigslistPlace()->Link()).host().section(QLatin1Char('.'), 0, 0),
                              ads);
        }
        Search->SetCompressedLocations(places);
        TPlace* bicycles = nullptr;
        for (const auto& category : fWorld.fCategories->AllCategories()) {
            if (category->Name() == QLatin1String("bicycles")) {
                bicycles = category.get();
                break;
            }
        }
        EXPECT_NE(bicycles, nullptr);
        Search->SetCategories({bicycles});
        Search->SetFillInLV(true);
        Search->Search(std::make_shared<TAlwaysShown>(), true, false);
        Search->WaitForSiteSearches();
        // Through the filter as the main window shows a campaign that is not running.
        const TVLock lock(Search->CriticalSection());
        Search->Filter().Execute(Search->SearchResults());
    }
    ~TSearchedCampaign() {
        Search->StopSearch();
        Search->WaitForSiteSearches();
        Search.reset();
        SetCurrentSharedHttpClients(nullptr);
        fClients->Clear();
    }

    const TPlaces& Places() const { return *fWorld.fPlaces; }

private:
    TCraigslistSites fSites;
    criteriatest::TCriteriaWorld fWorld;
    QTemporaryDir fData;
    std::shared_ptr<TSharedHttpClients> fClients;

public:
    TSearchPtr Search;
};

} // namespace maptest
