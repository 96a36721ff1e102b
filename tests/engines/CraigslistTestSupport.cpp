#include "CraigslistTestSupport.h"

#include "uCraigslistSearch.h"
#include "uEntryProperties.h"

#include <gtest/gtest.h>

namespace {
const QStringList kPropertyKeys = {QStringLiteral("specific_location"), QStringLiteral("specific_category"),
                                   QStringLiteral("latitude"), QStringLiteral("longitude")};
}

QString CraigslistFixture(const QString& aName) {
    return ReadFixture(QStringLiteral("craigslist/") + aName);
}

TRecordingParser::TRecordingParser() {
    fParser.SetOnResultParsed([this](const QString& aDate, const QString& aName, const QString& aLink,
                                     double aPrice, bool aHasImage, const QDateTime&,
                                     const QString& aDescription, const QString&, const QString&,
                                     const QString& aImageUrl, const IEntryPropertiesPtr& aEntryProps) {
        TReportedAd ad{aDate, aName, aLink, aPrice, aHasImage, aDescription, aImageUrl, {}};
        if (aEntryProps) {
            for (const QString& key : kPropertyKeys) {
                if (aEntryProps->HasProp(key)) {
                    ad.Properties.insert(key, aEntryProps->GetPropValue(key));
                }
            }
        }
        fAds.push_back(ad);
        if (fAnswers.empty()) {
            return pprAdded;
        }
        const TProcessPostResult answer = fAnswers.front();
        fAnswers.pop_front();
        return answer;
    });
}

int TRecordingParser::Parse(const QString& aFixture, const QString& aURL, bool aOnlyCatListings) {
    return ParseText(CraigslistFixture(aFixture), aURL, aOnlyCatListings);
}

int TRecordingParser::ParseText(const QString& aText, const QString& aURL, bool aOnlyCatListings) {
    fParser.SetHTML(aText);
    fParser.SetURL(aURL);
    fParser.SetOnlyCatListings(aOnlyCatListings);
    fParser.SetSearchLinkPagesOverflow(false);
    fParser.ResetCounters();
    return fParser.Parse();
}

TCraigslistWorld::TCraigslistWorld()
    : TEngineTestWorld(QStringLiteral("craigslist/Places.xml"), QStringLiteral("craigslist/Categories.xml")) {
    Services()->SiteSearchFactory = [](TSearch& aParent,
                                       TSiteSearchEnum aSite) -> std::unique_ptr<TBaseSiteSearch> {
        if (aSite == ssCraigslist) {
            return std::make_unique<TCraigSiteSearch>(aParent);
        }
        return nullptr;
    };
}

void SetOption(TSearch& aSearch, const QString& aName, int aPropType, const QString& aValue,
               const QStringList& aPickList) {
    const TVLock lock(aSearch.CriticalSection());
    bool alreadyThere = false;
    TProp* prop =
        aSearch.PropertyContainer().AddProp(QString(), aName, alreadyThere, {}, aPickList, aPropType, aName);
    QString error;
    ASSERT_TRUE(prop->SetValue(aValue, error)) << error.toStdString();
}
