/*
 * Reads Craigslist fixtures, parses them with a recording parser, builds a world whose searches
 * get only a Craigslist engine, and adds typed options to a search. Before each parse,
 * TRecordingParser sets the parser's flags and then hands the text to its TParserRecorder, which
 * clears the ads of the previous page.
 */
#include "CraigslistTestSupport.h"

#include "uCraigslistSearch.h"

#include <gtest/gtest.h>

QString CraigslistFixture(const QString& aName) {
    return ReadFixture(QStringLiteral("craigslist/") + aName);
}

int TRecordingParser::Parse(const QString& aFixture, const QString& aURL, bool aOnlyCatListings) {
    return ParseText(CraigslistFixture(aFixture), aURL, aOnlyCatListings);
}

int TRecordingParser::ParseText(const QString& aText, const QString& aURL, bool aOnlyCatListings) {
    // Set again before every parse, so the flag from one call does not carry over to the next on
    // the same parser. Page-link overflow is switched off each time.
    fParser.SetOnlyCatListings(aOnlyCatListings);
    fParser.SetSearchLinkPagesOverflow(false);
    return fRecorder.Parse(aText, aURL);
}

TCraigslistWorld::TCraigslistWorld()
    : TEngineTestWorld(QStringLiteral("craigslist/Places.xml"), QStringLiteral("craigslist/Categories.xml")) {
    // Replaces the factory in the shared services; it returns nullptr for every site other than
    // ssCraigslist.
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
