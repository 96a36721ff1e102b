// The "Categories" section of the criteria pane: the categories tree.
#pragma once

#include <QWidget>

class QTreeWidget;
class TCriteriaPanels;
class TSearch;

class TCategoriesSection : public QWidget {
public:
    explicit TCategoriesSection(TCriteriaPanels& aPane);

    void Fill(TSearch& aSearch);
    // Copies the tree into aSearch (its lock held by the caller).
    void Store(TSearch& aSearch) const;
    // Unticks every category.
    void Clear();

    QTreeWidget* CategoriesTree() const { return fTvCategories; }

private:
    TCriteriaPanels& fPane;
    QTreeWidget* fTvCategories = nullptr;
};
