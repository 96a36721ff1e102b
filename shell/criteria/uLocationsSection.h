// The "Locations" section of the criteria pane: the range, the city/ZIP search box, the places tree
// with the tick states kept per search, and the ZIP-code list with the selected code's details.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <map>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;
class QSpinBox;
class QTreeWidget;
class TCriteriaPanels;
class TPlace;
class TSearch;
class TVExtEdit;
class TZipCode;

// The tick state of every place node of one search's locations tree (place -> 2 or 3): kept for the
// run only, so switching tabs restores exactly what the user ticked.
using TLocationStateHash = QHash<const TPlace*, int>;

class TLocationsSection : public QWidget {
public:
    explicit TLocationsSection(TCriteriaPanels& aPane);

    void Fill(TSearch& aSearch);
    // Copies the section into aSearch (its lock held by the caller); the tree only with aStoreTree.
    void Store(TSearch& aSearch, bool aStoreTree) const;
    // No search shown.
    void Clear();
    // "Clear all fields": the search box, the flag and the tree.
    void ClearFields();
    void FocusTree();

    void SetSearchZipCode(TSearch& aSearch, const QString& aCode);
    const TZipCode* GetSelectedZipCode() const;
    void DropLocationsTreeHash(const TSearch* aSearch);
    TLocationStateHash* LocationsTreeHash(const TSearch* aSearch);
    // Forgets the states kept for searches that have gone.
    void DropExpiredHashes();

    TVExtEdit* LocationSearchBox() const { return fEdtSearchLocations; }
    QTreeWidget* LocationsTree() const { return fTvLocations; }
    QTreeWidget* ZipList() const { return fLvZipCodes; }
    QGroupBox* ZipDetails() const { return fGbZipDetails; }
    QGroupBox* RangeGroup() const { return fGbRange; }
    QSlider* RangeTrackBar() const { return fTbRange; }
    QSpinBox* RangeBox() const { return fSeRange; }
    QCheckBox* OnlyTopLevelBox() const { return fCbOnlyTopLevel; }

private:
    void FillTreeStates(TSearch& aSearch);
    // The ZIP code the section gives aSearch: the selected row's, else the hidden one of the search shown.
    QString ZipCodeFor(const TSearch& aSearch) const;
    void EdtSearchLocationsChange();
    void LvZipCodesSelectItem();
    void ClearZipList();
    void RangeTrackBarChange();
    void RangeBoxChange();

    TCriteriaPanels& fPane;
    // Keyed by the search's control block, so a new search at a freed address starts afresh.
    std::map<std::weak_ptr<const TSearch>, TLocationStateHash, std::owner_less<>> fLocationsTreeHashes;
    // The ZIP code of the search shown that the location box leaves out because places are ticked:
    // copying the panels keeps it until the user types into the box.
    QString fHiddenZipCode;

    QGroupBox* fGbRange = nullptr;
    QSlider* fTbRange = nullptr;
    QSpinBox* fSeRange = nullptr;
    TVExtEdit* fEdtSearchLocations = nullptr;
    QWidget* fPnlLocations = nullptr;
    QTreeWidget* fTvLocations = nullptr;
    QWidget* fPnlZip = nullptr;
    QTreeWidget* fLvZipCodes = nullptr;
    QGroupBox* fGbZipDetails = nullptr;
    QLabel* fLblZipCity = nullptr;
    QLabel* fLblZipCountry = nullptr;
    QLabel* fLblZipState = nullptr;
    QLabel* fLblZipCode = nullptr;
    QCheckBox* fCbOnlyTopLevel = nullptr;
};
