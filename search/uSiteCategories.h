// A site's own category list read from an XML file (the Backpage categories, "cats-bckpg.cur"):
// every category with its id and name, found by id; a site's category class adds its own fields and
// reports the categories nested in it.
#pragma once

#include "uVCriticalSection.h"

#include <QDomElement>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TBaseCategory : public TThreadSafeObject {
public:
    // Called with each further category that a category makes from its element (its nested ones).
    using TOnCategoryCreated = std::function<void(std::unique_ptr<TBaseCategory>)>;

    // Reads the attributes "id" and "name" (empty when absent).
    TBaseCategory(const QDomElement& aElement, const TOnCategoryCreated& aOnCategoryCreated);
    ~TBaseCategory() override = default;

    QString GetId() const;
    QString GetName() const;

protected:
    TBaseCategory(const QString& aClassName, const QDomElement& aElement);

private:
    QString fId;
    QString fName;
};

// Makes a category of a site's class from its element.
using TCategoryClass = std::function<std::unique_ptr<TBaseCategory>(
    const QDomElement&, const TBaseCategory::TOnCategoryCreated&)>;

template <typename TCategory> TCategoryClass CategoryClassOf() {
    return [](const QDomElement& aElement, const TBaseCategory::TOnCategoryCreated& aOnCreated) {
        return std::make_unique<TCategory>(aElement, aOnCreated);
    };
}

class TSiteCategories : public TThreadSafeObject {
public:
    // Reads the file: every child element of the document element becomes a category of
    // aCategoryClass; the categories it reports are added before it. A child whose construction
    // raises is skipped (logged), keeping what it reported already. Raises when the file cannot be
    // read or is not well-formed XML. Of two categories with one id, the look-up finds the first added.
    TSiteCategories(const QString& aFileName, const TCategoryClass& aCategoryClass);

    // The category with that id, or nullptr.
    TBaseCategory* GetCategoryById(const QString& aId) const;
    int Count() const;
    // Every category in the order added. Not changed after construction.
    const std::vector<std::unique_ptr<TBaseCategory>>& Categories() const { return fCats; }

private:
    void AddCategory(std::unique_ptr<TBaseCategory> aCategory);

    std::vector<std::unique_ptr<TBaseCategory>> fCats;
    QHash<QString, qsizetype> fIdsHash;
};
