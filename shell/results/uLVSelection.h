// The selection of the results views: the entries that carry a check mark. Membership and the
// entry's Checked flag move together, so the actions that work on checked entries see exactly the
// selection. UI thread only.
#pragma once

#include "uEntry.h"

#include <vector>

class TLVSelection {
public:
    // Checks aValue and appends it.
    void Add(const IEntryPtr& aValue);
    // Unchecks every member, then empties the list.
    void Clear();
    // Removes aValue (its first occurrence) without touching its check mark.
    void Remove(const IEntryPtr& aValue);
    // Nothing to draw: the views show the check marks.
    void Draw() {}
    // The member added last, or nullptr.
    IEntryPtr GetLastSelected() const;

    int Count() const { return static_cast<int>(fItems.size()); }
    bool Contains(const IEntryPtr& aValue) const;
    const std::vector<IEntryPtr>& Items() const { return fItems; }

private:
    std::vector<IEntryPtr> fItems;
};
