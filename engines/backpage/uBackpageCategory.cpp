/*
 * Builds a Backpage category from its XML element, keeping the element's site path and parameters,
 * and offers getters for both that read under the category's lock.
 */
#include "uBackpageCategory.h"

#include "uReferenceFile.h"

TBackpageCategory::TBackpageCategory(const QDomElement& aElement,
                                     const TOnCategoryCreated& aOnCategoryCreated)
    : TBaseCategory(QStringLiteral("TBackpageCategory"), aElement)
    , fUrl(aElement.attribute(QStringLiteral("url")))
    , fParams(aElement.attribute(QStringLiteral("params"))) {
    // Each child element becomes a category built the same way, depth first, so deeper categories
    // reach the callback before shallower ones; with no callback they are built and then dropped.
    for (const QDomElement& child : ChildElements(aElement)) {
        auto category = std::make_unique<TBackpageCategory>(child, aOnCategoryCreated);
        if (aOnCategoryCreated) {
            aOnCategoryCreated(std::move(category));
        }
    }
}

QString TBackpageCategory::GetUrl() const {
    const TVLock lock(CriticalSection());
    return fUrl;
}

QString TBackpageCategory::GetParams() const {
    const TVLock lock(CriticalSection());
    return fParams;
}
