// A search's typed, named options (price range, bedrooms, vehicle make, pet kind ...) that the site
// engines read by name: the ordered set of properties, its stored form under the search's object
// and the rows it offers to the editor grid.
#pragma once

#include "uProp.h"

#include <functional>
#include <memory>
#include <vector>

class TObjectsStorage;
class TPropertyContainer;

// One row of the editor: a group heading (a category, no property, read-only) or a property.
struct TPropertyRow {
    bool Heading = false;
    // The property's name, or the category of a heading.
    QString Key;
    // The property's shown value; empty on a heading.
    QString Value;
    // What the key column shows: the property's caption, or the category of a heading.
    QString KeyDescription;
    TPropEditStyle EditStyle = TPropEditStyle::esSimple;
    // Not owned; nullptr on a heading. Valid while the container keeps the property.
    TProp* Prop = nullptr;
};

// What the container needs of the grid that shows it; the window implements it.
class IPropertyEditor {
public:
    virtual ~IPropertyEditor() = default;
    virtual void ClearRows() = 0;
    virtual void AddRow(const TPropertyRow& aRow) = 0;
    // Selects the value cell of the last row and repaints.
    virtual void SelectLastValueCell() = 0;
};

using TOnFillWithProperties = std::function<void(TPropertyContainer&)>;

// Not thread-safe by itself: it belongs to its search and is used only under that search's data
// lock ("TSearch.fCriticalSection"). The engines read it on search threads and the window changes
// it on the UI thread (filling, rendering, typed values), so both must hold that lock; a property
// pointer is valid only while the lock is held.
class TPropertyContainer {
public:
    TPropertyContainer() = default;
    TPropertyContainer(const TPropertyContainer&) = delete;
    TPropertyContainer& operator=(const TPropertyContainer&) = delete;

    // The property named aName: an existing one unchanged (aAlreadyThere true), or a new one of
    // aPropType made from the definition and appended (aAlreadyThere false). Raises
    // "Invalid prop type: " and the number for a type without a class.
    TProp* AddProp(const QString& aCategory, const QString& aName, bool& aAlreadyThere,
                   const QStringList& aModifiedValues, const QStringList& aPickList, int aPropType,
                   const QString& aCaption);
    // The first property whose name equals aName exactly, or nullptr.
    TProp* GetPropByName(const QString& aName) const;
    void DeleteProp(const QString& aName);
    // Removes every property of that category (exact match).
    void DeletePropCategory(const QString& aCategory);

    // Appends one property per stored "prop" child of the container object, in id order; a child
    // without "prop_type" is skipped. Raises on a stored type without a class; nothing is appended
    // then.
    void LoadFromDB(TObjectsStorage& aStorage, qint32 aContainerObjectId);
    // Writes the container under the search's object, all of it or nothing: its one
    // "property_container" child with a fresh "prop" child per property, in order.
    void SaveToDB(TObjectsStorage& aStorage, qint32 aSearchObjectId) const;

    // Lets the fill event add and remove properties, then shows them in the bound editor grouped by
    // category (sorted by category, then caption). Does nothing without an editor.
    void Render();
    // Puts the properties in display order: by category, then caption, comparing character codes.
    void SortProps();
    // The rows of the properties in their present order, with a heading before each change of
    // category (none before the properties of the empty category at the start).
    std::vector<TPropertyRow> Rows() const;

    IPropertyEditor* ValueListEditor() const { return fValueListEditor; }
    void SetValueListEditor(IPropertyEditor* aEditor) { fValueListEditor = aEditor; }
    void SetOnFillWithProperties(TOnFillWithProperties aEvent) { fOnFillWithProperties = std::move(aEvent); }

    const std::vector<std::unique_ptr<TProp>>& Props() const { return fProps; }
    int Count() const { return static_cast<int>(fProps.size()); }

    // The type of the object that holds a search's properties.
    static QString ContainerObjectType() { return QStringLiteral("property_container"); }

private:
    std::vector<std::unique_ptr<TProp>> fProps;
    IPropertyEditor* fValueListEditor = nullptr;
    TOnFillWithProperties fOnFillWithProperties;
};
