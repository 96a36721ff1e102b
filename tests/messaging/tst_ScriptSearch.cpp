// Scripts over a real search: its results as the posts list, DeletePost removing results from it,
// and which auto-run scripts the end of a run may start on its own (trusted campaigns, trusted
// scripts), with the campaign's trust kept in the store.
#include "SearchTestSupport.h"
#include "uScriptCollection.h"
#include "uScriptExtensions.h"

#include <gtest/gtest.h>

using searchtest::TWorld;

namespace {

void Report(TSearch& aSearch, const QString& aTitle, const QString& aLink, double aPrice) {
    aSearch.ProcessResult(ssOodle, QStringLiteral("http://h.example/search"), nullptr,
                          QStringLiteral("Jun 14"), aTitle, aLink, aPrice, false, 0, 0, false, QDateTime(),
                          QString(), QStringLiteral("seller@example.com"), QString(),
                          QStringLiteral("http://h.example/t.jpg"), nullptr);
}

TSearchPtr SearchWithServices(const TWorld& aWorld, const TScriptCollection* aScripts) {
    auto services = std::make_shared<TSearchServices>(*aWorld.fServices);
    services->Scripts = aScripts;
    TSearchPtr search = TSearch::Create(services);
    search->SetCompressedLocations({aWorld.Place(100)});
    search->SetCategories({aWorld.Category(52)});
    search->SetOmitResultsWithIdenticalTitles(false);
    return search;
}

QStringList Names(const std::vector<TScriptCollectionItemPtr>& aScripts) {
    QStringList names;
    for (const auto& script : aScripts) {
        names << script->Name();
    }
    return names;
}

} // namespace

TEST(ScriptSearch, PostsAreTheResultsAndDeletePostRemovesThemFromTheSearch) {
    const TWorld world(false);
    const TSearchPtr search = SearchWithServices(world, nullptr);
    Report(*search, QStringLiteral("Boat - SOLD"), QStringLiteral("http://h.example/1.html"), 1500);
    Report(*search, QStringLiteral("Bike"), QStringLiteral("http://h.example/2.html"), 99.5);
    Report(*search, QStringLiteral("Car, sold"), QStringLiteral("http://h.example/3.html"), 0);
    ASSERT_EQ(search->ResultsCount(), 3);

    const IScriptExecutorPtr executor =
        TQuorvaneScriptExtensionsExecutorFactory(std::make_shared<TScriptServices>()).GetExecutor();
    TQuorvaneScriptExtensionsListener& listener = *ExtensionsListenerOf(*executor);
    for (const IEntryPtr& entry : search->SearchResults()) {
        listener.AddPost(*entry);
    }
    const QString script = QStringLiteral(
        "var\n  i: Integer;\n  post: TStrings;\nbegin\n  for i := 0 to Posts.Count - 1 do\n  begin\n"
        "    post := TStrings(Posts.Objects[i]);\n"
        "    Output(post.Values['caption'] + '|' + FloatToStr(StrToFloat(post.Values['price'])) + '|' +\n"
        "      post.Values['date'] + '|' + post.Values['urlThumb'] + '|' + post.Values['email'] + '|');\n"
        "    if Pos('sold', LowerCase(post.Values['caption'])) > 0 then\n"
        "      if DeletePost(post.Values['url']) then Output('deleted');\n"
        "    Output(#10);\n  end;\n"
        "  if not DeletePost('http://h.example/1.html') then Output('gone');\nend.");

    // Without a search DeletePost finds nothing.
    EXPECT_EQ(executor->Execute(script).count(QStringLiteral("deleted")), 0);
    EXPECT_EQ(search->ResultsCount(), 3);

    listener.SetSearch(search);
    EXPECT_EQ(executor->Execute(script),
              QStringLiteral("Boat - SOLD|1500|Jun 14|http://h.example/t.jpg|seller@example.com|deleted\n"
                             "Bike|99.5|Jun 14|http://h.example/t.jpg|seller@example.com|\n"
                             "Car, sold|0|Jun 14|http://h.example/t.jpg|seller@example.com|deleted\n"
                             "gone"));
    EXPECT_EQ(search->ResultsCount(), 1);
    EXPECT_EQ(search->GetResultByLink(QStringLiteral("http://h.example/1.html")), nullptr);
    EXPECT_NE(search->GetResultByLink(QStringLiteral("http://h.example/2.html")), nullptr);
    // A deleted post may come back with a later run: the script does not add it to the ignore list.
    EXPECT_FALSE(search->DeletedResults().Contains(QStringLiteral("http://h.example/1.html")));
    EXPECT_EQ(listener.Posts().Count(), 3); // the posts list itself stays as the host filled it
    // Freeing the host's lists from a script leaves them to the host.
    EXPECT_EQ(executor->Execute(QStringLiteral(
                  "TStrings(Posts.Objects[1]).Free; Posts.Free; "
                  "Output(IntToStr(Posts.Count) + TStrings(Posts.Objects[1]).Values['caption'])")),
              QStringLiteral("3Bike"));
}

TEST(ScriptSearch, OnlyTrustedCampaignsRunTheirTrustedAutoRunScriptsOnTheirOwn) {
    TWorld world;
    TScriptCollection scripts;
    scripts.Load(*world.fStorage, 1, true);
    const TScriptCollectionItemPtr mine = scripts.Add();
    mine->SetName(QStringLiteral("mine"));
    const TScriptCollectionItemPtr imported = scripts.Add();
    imported->SetName(QStringLiteral("imported"));
    imported->SetTrusted(false);

    const TSearchPtr search = SearchWithServices(world, &scripts);
    search->SetAutoScriptNames({QStringLiteral("imported"), QStringLiteral("mine"),
                                QStringLiteral("PRICE MEDIUM"), QStringLiteral("no such script")});
    // In collection order.
    EXPECT_EQ(
        Names(search->GetAutoScripts()),
        QStringList({QStringLiteral("PRICE MEDIUM"), QStringLiteral("mine"), QStringLiteral("imported")}));
    EXPECT_TRUE(search->IsTrusted());
    EXPECT_EQ(Names(search->GetAutoScriptsToRunAutomatically()),
              QStringList({QStringLiteral("PRICE MEDIUM"), QStringLiteral("mine")}));

    // An imported campaign runs nothing on its own until the user confirms it, and stays so stored.
    search->SetTrusted(false);
    EXPECT_TRUE(search->GetAutoScriptsToRunAutomatically().empty());
    EXPECT_EQ(search->GetAutoScripts().size(), 3u); // the user may still run them
    search->SaveToDB();
    const TSearchPtr loaded = TSearch::Create(search->ServicesPtr(), search->ID());
    EXPECT_FALSE(loaded->IsTrusted());
    loaded->SetTrusted(true);
    loaded->SaveToDB();
    EXPECT_TRUE(TSearch::Create(search->ServicesPtr(), search->ID())->IsTrusted());

    // Without the session's collection there are no auto-run scripts.
    EXPECT_TRUE(SearchWithServices(world, nullptr)->GetAutoScripts().empty());
}
