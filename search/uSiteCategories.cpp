/*
 * Builds a site's category list from an XML file. The constructor reads the document and asks the
 * supplied category class to make one category from each child of the root element. Each category
 * goes into a vector, with a hash from id to vector index. Nested categories that a category makes
 * come back through the onCreated callback and reach AddCategory while their parent is still being
 * built, so they land ahead of it. Every accessor takes the object's critical section.
 */
#include "uSiteCategories.h"

#include "uExceptions.h"
#include "uLogger.h"
#include "uReferenceFile.h"

// The callback is ignored, so a plain base category reports no nested categories.
TBaseCategory::TBaseCategory(const QDomElement& aElement, const TOnCategoryCreated& /*aOnCategoryCreated*/)
    : TBaseCategory(QStringLiteral("TBaseCategory"), aElement) {}

TBaseCategory::TBaseCategory(const QString& aClassName, const QDomElement& aElement)
    : TThreadSafeObject(aClassName)
    , fId(aElement.attribute(QStringLiteral("id")))
    , fName(aElement.attribute(QStringLiteral("name"))) {}

QString TBaseCategory::GetId() const {
    const TVLock lock(CriticalSection());
    return fId;
}

QString TBaseCategory::GetName() const {
    const TVLock lock(CriticalSection());
    return fName;
}

TSiteCategories::TSiteCategories(const QString& aFileName, const TCategoryClass& aCategoryClass)
    : TThreadSafeObject(QStringLiteral("TSiteCategories")) {
    const QDomDocument document = ReadXmlFile(aFileName);
    // Category constructors call this during aCategoryClass(element, onCreated), so their nested
    // categories are stored before the parent is added below.
    const TBaseCategory::TOnCategoryCreated onCreated = [this](std::unique_ptr<TBaseCategory> aCategory) {
        AddCategory(std::move(aCategory));
    };
    for (const QDomElement& element : ChildElements(document.documentElement())) {
        // Only std::exception is caught; the failing child is logged with its XML line number and
        // the loop continues with the next child.
        try {
            AddCategory(aCategoryClass(element, onCreated));
        } catch (const std::exception& e) {
            Logger().Warning(QStringLiteral("A category at line %1 of \"%2\" was skipped: %3")
                                 .arg(element.lineNumber())
                                 .arg(aFileName, ExceptionMessage(e)));
        }
    }
}

void TSiteCategories::AddCategory(std::unique_ptr<TBaseCategory> aCategory) {
    // A null result is dropped without effect, so a category class may answer nullptr for an
    // element it does not want.
    if (!aCategory) {
        return;
    }
    const TVLock lock(CriticalSection());
    const QString id = aCategory->GetId();
    fCats.push_back(std::move(aCategory));
    // Only the first index for an id is kept. For example, categories with id "a" at indexes 0 and
    // 3 make the look-up answer index 0. Missing "id" attributes all share the empty id.
    if (!fIdsHash.contains(id)) {
        fIdsHash.insert(id, static_cast<qsizetype>(fCats.size()) - 1);
    }
}

TBaseCategory* TSiteCategories::GetCategoryById(const QString& aId) const {
    const TVLock lock(CriticalSection());
    // An unknown id yields -1, which the range check turns into nullptr.
    const qsizetype index = fIdsHash.value(aId, -1);
    return index >= 0 && index < static_cast<qsizetype>(fCats.size()) ? fCats[index].get() : nullptr;
}

int TSiteCategories::Count() const {
    const TVLock lock(CriticalSection());
    return static_cast<int>(fCats.size());
}
