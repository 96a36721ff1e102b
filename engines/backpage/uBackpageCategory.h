// A category of the Backpage category file: its path on the site and its parameters; the categories
// nested in its element are made the same way and reported to the list before it.
#pragma once

#include "uSiteCategories.h"

class TBackpageCategory : public TBaseCategory {
public:
    TBackpageCategory(const QDomElement& aElement, const TOnCategoryCreated& aOnCategoryCreated);

    // The category's path on the site.
    QString GetUrl() const;
    // Read and kept; no request uses it.
    QString GetParams() const;

private:
    QString fUrl;
    QString fParams;
};
