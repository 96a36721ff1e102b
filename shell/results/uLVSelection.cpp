/*
 * Keeps the selected entries in the order they were added, with each entry's Checked flag
 * following Add and Clear. Remove and the lookups compare the shared pointers themselves, so
 * adding one entry twice gives it two places in the list.
 */
#include "uLVSelection.h"

#include <algorithm>

void TLVSelection::Add(const IEntryPtr& aValue) {
    if (!aValue) {
        return;
    }
    aValue->SetChecked(true);
    fItems.push_back(aValue);
}

void TLVSelection::Clear() {
    for (const IEntryPtr& entry : fItems) {
        entry->SetChecked(false);
    }
    fItems.clear();
}

void TLVSelection::Remove(const IEntryPtr& aValue) {
    const auto found = std::find(fItems.begin(), fItems.end(), aValue);
    if (found != fItems.end()) {
        fItems.erase(found);
    }
}

IEntryPtr TLVSelection::GetLastSelected() const {
    return fItems.empty() ? nullptr : fItems.back();
}

bool TLVSelection::Contains(const IEntryPtr& aValue) const {
    return std::find(fItems.begin(), fItems.end(), aValue) != fItems.end();
}
