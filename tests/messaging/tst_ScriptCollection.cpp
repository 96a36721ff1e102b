// The script collection: the six predefined price scripts over a posts list, and the collection kept
// in the store per user (predefined scripts never stored nor repeated, imported scripts untrusted).
#include "MessagingTestSupport.h"
#include "uScriptCollection.h"
#include "uScriptExtensions.h"

#include <gtest/gtest.h>

using messagingtest::StoreTest;

class ScriptCollectionStore : public StoreTest {};

namespace {

struct TPost {
    const char* price;
    const char* category;
};

// The outputs of the six predefined scripts, in collection order, over a posts list of aPosts.
QStringList PredefinedOutputs(const std::vector<TPost>& aPosts) {
    const IScriptExecutorPtr executor =
        TQuorvaneScriptExtensionsExecutorFactory(std::make_shared<TScriptServices>()).GetExecutor();
    TScriptStringList& posts = ExtensionsListenerOf(*executor)->Posts();
    int number = 0;
    for (const TPost& post : aPosts) {
        auto values = std::make_shared<TScriptStringList>();
        values->SetHostOwned(true);
        values->SetValues(QStringLiteral("price"), QString::fromUtf8(post.price));
        values->SetValues(QStringLiteral("category"), QString::fromUtf8(post.category));
        posts.AddObject(QStringLiteral("http://ads.example/%1.html").arg(++number), values);
    }
    QStringList outputs;
    for (const auto& [name, source] : PredefinedScripts()) {
        outputs << executor->Execute(source);
    }
    EXPECT_EQ(posts.Count(), int(aPosts.size())); // the scripts leave the host's list alone
    return outputs;
}

QStringList Names(const TScriptCollection& aCollection) {
    QStringList names;
    for (const TScriptCollectionItemPtr& item : aCollection.Items()) {
        names << item->Name();
    }
    return names;
}

const QStringList kPredefinedNames = {
    QStringLiteral("PRICE AVERAGE"),          QStringLiteral("PRICE AVERAGE BY DEALER"),
    QStringLiteral("PRICE AVERAGE BY OWNER"), QStringLiteral("PRICE MEDIUM"),
    QStringLiteral("PRICE MEDIUM BY DEALER"), QStringLiteral("PRICE MEDIUM BY OWNER"),
};

} // namespace

TEST(ScriptCollection, PredefinedScriptsSayWhatTheyReturn) {
    const auto& scripts = PredefinedScripts();
    ASSERT_EQ(scripts.size(), 6u);
    const char* const kHeadings[] = {
        "// Returns the average price of all the posts",
        "// Returns the average price of all the posts \"by dealer\"",
        "// Returns the average price of all the posts \"by owner\"",
        "// Returns the medium price of all the posts",
        "// Returns the medium price of all the posts \"by dealer\"",
        "// Returns the medium price of all the posts \"by owner\"",
    };
    for (size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(scripts[i].first, kPredefinedNames[qsizetype(i)]);
        EXPECT_TRUE(scripts[i].second.startsWith(
            QString::fromUtf8(kHeadings[i]) +
            QStringLiteral("\r\n// that have a price greater than 0.\r\nvar\r\n")))
            << scripts[i].second.toStdString();
    }
}

TEST(ScriptCollection, PredefinedScriptsOverPosts) {
    const struct {
        const char* what;
        std::vector<TPost> posts;
        QStringList expected; // average, by dealer, by owner, medium, by dealer, by owner
    } kCases[] = {
        {"dealers and owners, a zero and a missing price",
         {{"100", "cars & trucks - by owner"},
          {"20", "cars & trucks - by dealer"},
          {"3", "cars & trucks - by owner"},
          {"0", "cars & trucks - by dealer"},
          {"2500", "boats - BY DEALER"},
          {"-1", "free stuff"}},
         // Means of 100, 20, 3, 2500; of 20, 2500; of 100, 3. Medians sort the texts as text:
         // 100, 20, 2500, 3 gives 2500; 20, 2500 gives 2500; 100, 3 gives 3.
         {"655.75", "1,260.00", "51.50", "2500", "2500", "3"}},
        {"the median sorts as text", {{"100", ""}, {"20", ""}, {"3", ""}}, {"41.00", "", "", "20", "", ""}},
        {"fractions",
         {{"0.5", "by owner"}, {"1234.5", "by owner"}},
         {"617.50", "", "617.50", "1234.5", "", "1234.5"}},
        // Nothing priced: no output rather than a division by zero.
        {"no priced post", {{"0", "by dealer"}, {"-1", "by owner"}}, {"", "", "", "", "", ""}},
        {"no posts", {}, {"", "", "", "", "", ""}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(PredefinedOutputs(c.posts), c.expected) << c.what;
    }
}

TEST_F(ScriptCollectionStore, StoredPerUserWithoutThePredefinedScripts) {
    TScriptCollection scripts;
    scripts.Load(Storage(), 7, true);
    EXPECT_EQ(Names(scripts), kPredefinedNames);
    for (const auto& item : scripts.Items()) {
        EXPECT_TRUE(item->IsPredefined());
        EXPECT_TRUE(item->IsTrusted());
    }
    // Saving only predefined scripts leaves the root without children.
    scripts.Save(Storage(), 7);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from objects where type = 'scripts_7'")), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from objects where type = 'script'")), 0);

    const TScriptCollectionItemPtr first = scripts.Add();
    EXPECT_EQ(first->Name(), QStringLiteral("my new script"));
    EXPECT_FALSE(first->IsPredefined());
    EXPECT_TRUE(first->Script().isEmpty());
    first->SetName(QStringLiteral("count"));
    first->SetScript(QStringLiteral("Output(IntToStr(Posts.Count))\r\n// it's \"quoted\""));
    const TScriptCollectionItemPtr second = scripts.Add();
    second->SetName(QStringLiteral("count")); // names need not be unique
    scripts.Save(Storage(), 7);
    scripts.Save(Storage(), 7); // saving again replaces, never doubles
    TScriptCollection other;
    other.Add()->SetName(QStringLiteral("someone else's"));
    other.Save(Storage(), 8);
    Reopen();

    TScriptCollection loaded;
    loaded.Load(Storage(), 7, true);
    ASSERT_EQ(loaded.Count(), 8);
    EXPECT_EQ(Names(loaded).mid(6), QStringList({QStringLiteral("count"), QStringLiteral("count")}));
    EXPECT_EQ(loaded.Items()[6]->Script(), first->Script());
    EXPECT_FALSE(loaded.Items()[6]->IsPredefined());
    EXPECT_TRUE(loaded.Items()[6]->IsTrusted());

    // Loading into a filled list (a campaign import) adds the stored scripts, not the predefined
    // ones again, and marks imported ones untrusted; the flag is kept in the store.
    loaded.Load(Storage(), 8, false, true);
    EXPECT_EQ(Names(loaded), kPredefinedNames + QStringList({QStringLiteral("count"), QStringLiteral("count"),
                                                             QStringLiteral("someone else's")}));
    EXPECT_FALSE(loaded.Items()[8]->IsTrusted());
    loaded.Save(Storage(), 7);
    TScriptCollection again;
    again.Load(Storage(), 7, true);
    ASSERT_EQ(again.Count(), 9);
    EXPECT_FALSE(again.Items()[8]->IsTrusted());
    again.Items()[8]->SetTrusted(true); // the user confirmed it
    again.Save(Storage(), 7);
    TScriptCollection confirmed;
    confirmed.Load(Storage(), 7, true);
    EXPECT_TRUE(confirmed.Items()[8]->IsTrusted());
}

TEST(ScriptCollection, PredefinedScriptsCannotBeDeleted) {
    TScriptCollection scripts;
    const TScriptCollectionItemPtr mine = scripts.Add();
    EXPECT_EQ(scripts.Count(), 1);
    scripts.Delete(mine);
    EXPECT_EQ(scripts.Count(), 0);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("object_storage.cur"));
    storetest::CopyTemplateStore(file);
    TObjectsStorage storage(file, 20000);
    scripts.Load(storage, 1, false);
    const TScriptCollectionItemPtr predefined = scripts.Items()[3];
    try {
        scripts.Delete(predefined);
        FAIL() << "deleted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Can not delete a predefined script."));
    }
    EXPECT_EQ(Names(scripts), kPredefinedNames);
}
