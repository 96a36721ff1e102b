// The request plan the ZIP-code engines share, driven with a stand-in link maker: which calls the
// plan makes in each mode and in which order, de-duplication by LinkWithPage, the engine's own
// distance and trimming rules, the places-mode hook for several links per place, the mode that
// ignores places, and an early stop once the thread is told to end.
#include "ZipEngineTestSupport.h"
#include "uZipCodeLinkPlan.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// An engine whose links name every argument the plan passed.
class TPlanProbe : public TBaseSiteSearch {
public:
    explicit TPlanProbe(TSearch& aParent)
        : TBaseSiteSearch(aParent) {
        fPlan.IsCategorySupported = [](const TPlace& aCategory) { return aCategory.ID() != 21; };
        fPlan.MakeLink = [this](TPlace* aPlace, const QString& aZip, int aDistance, int aPage) {
            const QString call = QStringLiteral("%1|%2|%3|%4")
                                     .arg(aPlace ? aPlace->Name() : QStringLiteral("-"), aZip)
                                     .arg(aDistance)
                                     .arg(aPage);
            fCalls << call;
            // Without a category in the URL, the categories of one page give one link.
            return std::make_unique<TSearchLink>(QStringLiteral("http://probe.example/") + call);
        };
    }
    TSearchLinks MakeSearchLinks(TBaseSearchThread& aThread) override {
        return MakeZipCodeLinks(*this, aThread, fPlan);
    }

    TZipCodeLinkPlan fPlan;
    QStringList fCalls;

protected:
    std::shared_ptr<TBaseSearchThread> CreateSearchThread() override { return nullptr; }
};

class ZipCodeLinkPlan : public ::testing::Test {
protected:
    void SetUp() override {
        fSearch = fWorld.NewSearch();
        fProbe = std::make_unique<TPlanProbe>(*fSearch);
        fThread.SetSearch(fProbe.get());
    }
    QStringList Links() {
        QStringList links;
        for (const auto& link : fProbe->MakeSearchLinks(fThread)) {
            links << link->LinkWithPage().mid(QStringLiteral("http://probe.example/").size()) +
                         QStringLiteral(" @%1,%2").arg(link->LocationIndex()).arg(link->CategoryIndex());
        }
        return links;
    }

    TVehicleWorld fWorld;
    TSearchPtr fSearch;
    std::unique_ptr<TPlanProbe> fProbe;
    TBaseSearchThread fThread{nullptr, true};
};

TEST_F(ZipCodeLinkPlan, ZipModeCallsPerPageAndSupportedCategory) {
    fSearch->SetPagesCount(2);
    fWorld.Select(*fSearch, {100}, {21, 52, 251});
    fWorld.SetZip(*fSearch, QStringLiteral(" 62701"), 0);
    fProbe->fPlan.ZeroDistance = 25;
    EXPECT_EQ(Links(), QStringList({"-| 62701|25|1 @-1,1", "-| 62701|25|2 @-1,1"}));
    EXPECT_EQ(fProbe->fCalls,
              QStringList({"-| 62701|25|1", "-| 62701|25|1", "-| 62701|25|2", "-| 62701|25|2"}));

    fProbe->fCalls.clear();
    fProbe->fPlan.TrimZip = true;
    fProbe->fPlan.ZeroDistance = 0;
    fSearch->SetDistance(15);
    EXPECT_EQ(Links(), QStringList({"-|62701|15|1 @-1,1", "-|62701|15|2 @-1,1"}));
}

TEST_F(ZipCodeLinkPlan, PlacesModeCallsPerPageCategoryAndPlace) {
    fSearch->SetPagesCount(2);
    fSearch->SetDistance(40);
    fWorld.Select(*fSearch, {100, 300}, {52, 21});
    EXPECT_EQ(Links(), QStringList({"Springfield||0|1 @0,0", "Nowhere||0|1 @1,0", "Springfield||0|2 @0,0",
                                    "Nowhere||0|2 @1,0"}));

    // With its own hook an engine makes several links per place; repeated ones are dropped.
    fProbe->fPlan.MakePlaceLinks = [](TPlace* aPlace, int aDistance, int aPage) {
        TSearchLinks links;
        for (const QString& suffix : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}) {
            links.push_back(std::make_unique<TSearchLink>(QStringLiteral("http://probe.example/%1|%2|%3|%4")
                                                              .arg(aPlace->Name())
                                                              .arg(aDistance)
                                                              .arg(aPage)
                                                              .arg(suffix)));
        }
        return links;
    };
    fSearch->SetPagesCount(1);
    EXPECT_EQ(Links(), QStringList({"Springfield|40|1|a @0,0", "Springfield|40|1|b @0,0",
                                    "Nowhere|40|1|a @1,0", "Nowhere|40|1|b @1,0"}));
}

TEST_F(ZipCodeLinkPlan, IgnoringPlacesAndStoppingEarly) {
    fSearch->SetPagesCount(2);
    fWorld.Select(*fSearch, {100, 200}, {52});
    fProbe->fPlan.IgnorePlaces = true;
    EXPECT_EQ(Links(), QStringList({"-||0|1 @-1,0", "-||0|2 @-1,0"}));

    // Places mode asks before every place; ZIP mode makes its few links regardless.
    fProbe->fPlan.IgnorePlaces = false;
    fThread.Terminate();
    EXPECT_TRUE(Links().isEmpty());
    fWorld.SetZip(*fSearch, QStringLiteral("62701"), 5);
    EXPECT_EQ(Links().size(), 2);
}

} // namespace
