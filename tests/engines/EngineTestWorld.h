// What the engine tests' worlds share: a places tree and a categories tree read from fixtures, the
// search services over them, searches made with those services, and places and categories ticked
// by id as the criteria panels do. Each world adds its engines and any reference data of its own.
#pragma once

#include "uSearch.h"

#include <QString>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <span>

// Readable QStrings in test failures.
inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

class TCategories;
class TPlaces;

// The text of a fixture under tests/fixtures, read as UTF-8.
QString ReadFixture(const QString& aPath);

class TEngineTestWorld {
public:
    // The trees of the fixtures aPlacesFixture and aCategoriesFixture (paths under tests/fixtures).
    TEngineTestWorld(const QString& aPlacesFixture, const QString& aCategoriesFixture);
    ~TEngineTestWorld();
    TEngineTestWorld(const TEngineTestWorld&) = delete;
    TEngineTestWorld& operator=(const TEngineTestWorld&) = delete;

    // A new search over this world's services.
    TSearchPtr NewSearch() const;
    TPlace* Place(qint32 aID) const;
    TPlace* Category(qint32 aID) const;
    // Ticks these places and categories in aSearch, as the criteria panels do.
    void Select(TSearch& aSearch, std::initializer_list<qint32> aPlaces,
                std::initializer_list<qint32> aCategories) const;
    void Select(TSearch& aSearch, std::span<const qint32> aPlaces, std::span<const qint32> aCategories) const;
    const std::shared_ptr<TSearchServices>& Services() const { return fServices; }

private:
    std::unique_ptr<TPlaces> fPlaces;
    std::unique_ptr<TCategories> fCategories;
    std::shared_ptr<TSearchServices> fServices;
};
