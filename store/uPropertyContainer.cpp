/*
 * Keeps a search's properties as an owned, ordered vector of TProp objects that callers find, add
 * and remove by name or category. LoadFromDB appends the "prop" children of a stored container
 * object. SaveToDB rewrites them under the search's single container object inside one storage
 * transaction. Render lets the fill callback change the set, then sorts it and hands Rows() to the
 * bound editor; Rows relies on that sort to give each category one heading.
 */
#include "uPropertyContainer.h"

#include "uExceptions.h"
#include "uObjectsStorage.h"

#include <algorithm>

namespace {
const QString kPropType = QStringLiteral("prop");
} // namespace

TProp* TPropertyContainer::AddProp(const QString& aCategory, const QString& aName, bool& aAlreadyThere,
                                   const QStringList& aModifiedValues, const QStringList& aPickList,
                                   int aPropType, const QString& aCaption) {
    // Matching is by exact name, so a second definition with the same name keeps the first one's
    // type, caption and pick list.
    if (TProp* existing = GetPropByName(aName)) {
        aAlreadyThere = true;
        return existing;
    }
    aAlreadyThere = false;
    // CreateProp runs before push_back, so a type it rejects leaves the vector unchanged.
    fProps.push_back(TProp::CreateProp(aCategory, aName, aModifiedValues, aPickList, aPropType, aCaption));
    return fProps.back().get();
}

TProp* TPropertyContainer::GetPropByName(const QString& aName) const {
    for (const auto& prop : fProps) {
        if (prop->Name() == aName) {
            return prop.get();
        }
    }
    return nullptr;
}

// Removes only the first property with that exact name; an unknown name does nothing.
void TPropertyContainer::DeleteProp(const QString& aName) {
    const auto found = std::find_if(fProps.begin(), fProps.end(),
                                    [&aName](const auto& prop) { return prop->Name() == aName; });
    if (found != fProps.end()) {
        fProps.erase(found);
    }
}

void TPropertyContainer::DeletePropCategory(const QString& aCategory) {
    std::erase_if(fProps, [&aCategory](const auto& prop) { return prop->Category() == aCategory; });
}

void TPropertyContainer::LoadFromDB(TObjectsStorage& aStorage, qint32 aContainerObjectId) {
    // Without an object there is nothing to read (and no parent filter: every "prop" would match).
    if (aContainerObjectId <= 0) {
        return;
    }
    // Collected apart first, so that a raise from CreateProp or Load partway through leaves fProps
    // unchanged.
    std::vector<std::unique_ptr<TProp>> loaded;
    for (const TDBObjectPtr& object : aStorage.GetObjects(kPropType, aContainerObjectId)) {
        const qint32 type = aStorage.GetObjectPropInt(object->ID(), QStringLiteral("prop_type"), -1);
        if (type == -1) {
            continue;
        }
        auto prop = TProp::CreateProp(type);
        prop->Load(aStorage, object->ID());
        loaded.push_back(std::move(prop));
    }
    for (auto& prop : loaded) {
        fProps.push_back(std::move(prop));
    }
}

void TPropertyContainer::SaveToDB(TObjectsStorage& aStorage, qint32 aSearchObjectId) const {
    // A singleton under no parent would reuse any search's container.
    if (aSearchObjectId <= 0) {
        throw Exception(
            QStringLiteral("The search options cannot be saved: the search has no stored object."));
    }
    TObjectsStorageTransaction transaction(aStorage);
    const qint32 containerId = aStorage.AddObject(ContainerObjectType(), aSearchObjectId, QString(), false);
    // Deleted before writing, so the stored set equals fProps even when properties were removed;
    // inside the transaction the old ones remain if writing fails.
    aStorage.DeleteObjects(kPropType, containerId, true);
    for (const auto& prop : fProps) {
        const qint32 propId = aStorage.AddObject(kPropType, containerId, QString(), true);
        prop->SaveToDB(aStorage, propId);
    }
    transaction.Commit();
}

void TPropertyContainer::SortProps() {
    // Stable, so properties with equal category and caption keep their present order. By code
    // units "Zip" sorts before "apt", since 'Z' is 0x5A and 'a' is 0x61.
    std::stable_sort(fProps.begin(), fProps.end(), [](const auto& a, const auto& b) {
        const int byCategory = QString::compare(a->Category(), b->Category(), Qt::CaseSensitive);
        if (byCategory != 0) {
            return byCategory < 0;
        }
        return QString::compare(a->Caption(), b->Caption(), Qt::CaseSensitive) < 0;
    });
}

std::vector<TPropertyRow> TPropertyContainer::Rows() const {
    std::vector<TPropertyRow> rows;
    QString category;
    for (const auto& prop : fProps) {
        // With categories "", "Area", "Price", "Price" the rows are the first property without a
        // heading, heading "Area", one property, heading "Price", two properties. Input left
        // unsorted would repeat a heading for a category met twice.
        if (prop->Category() != category) {
            category = prop->Category();
            TPropertyRow heading;
            heading.Heading = true;
            heading.Key = category;
            heading.KeyDescription = category;
            rows.push_back(heading);
        }
        TPropertyRow row;
        row.Key = prop->Name();
        row.Value = prop->AsString();
        row.KeyDescription = prop->Caption();
        row.EditStyle = prop->EditStyle();
        row.Prop = prop.get();
        rows.push_back(row);
    }
    return rows;
}

void TPropertyContainer::Render() {
    if (!fValueListEditor) {
        return;
    }
    if (fOnFillWithProperties) {
        // Runs before the grid is cleared and the properties sorted, so properties it adds or
        // deletes are shown.
        fOnFillWithProperties(*this);
    }
    fValueListEditor->ClearRows();
    if (fProps.empty()) {
        return;
    }
    SortProps();
    for (const TPropertyRow& row : Rows()) {
        fValueListEditor->AddRow(row);
    }
    fValueListEditor->SelectLastValueCell();
}
