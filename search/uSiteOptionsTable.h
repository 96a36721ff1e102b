// The options a search offers besides those of the search-options file: a fixed table of blocks,
// each switched on by the ticked top-level categories and sites, and the fill routine that adds the
// offered options to a search's property container and deletes the others. The site engines read
// the options by these keys.
#pragma once

#include "uPetPickLists.h"
#include "uPropType.h"
#include "uSiteSearchEnum.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <set>
#include <vector>

class TPropertyContainer;
class TSearchOptions;
struct TCheckedTreeNode;

// The five top-level categories that switch blocks on, as bits.
enum TOptionCategory : int {
    ocCommunity = 1,
    ocForSale = 2,
    ocHousing = 4,
    ocJobs = 8,
    ocPersonals = 16,
};

struct TFixedOption {
    QString Key;
    QString Caption;
    TPropType Type = ptString;
    QStringList PickList; // only for ptPickList
};

// One block of the table: offered when any of its categories is ticked (or it names none) and its
// site is ticked (or it names none).
struct TOptionBlock {
    QString Group; // the container's category; empty for the general options
    int Categories = 0;
    int Site = -1;
    std::vector<TFixedOption> Options;
};

// What decides which options are offered: the ticked (or partly ticked) top-level categories and
// the ticked sites.
struct TOptionConditions {
    int Categories = 0;
    std::array<bool, kSiteCount> Sites{};
};

struct TFillPropertiesResult {
    bool Offered = false; // at least one option was offered
    bool AnyNew = false;  // at least one offered option did not exist before
};

// The blocks in the order they are added.
const std::vector<TOptionBlock>& SiteOptionBlocks();
// The option of that key, or nullptr.
const TFixedOption* FindFixedOption(const QString& aKey);
// The stored=shown pairs an option of aType gets ("0=undefined", "=undefined", "no=undefined").
QStringList ShownValuesOfType(TPropType aType);
// The category bit of a top-level category name (compared lower-cased); 0 for any other.
int OptionCategoryOfName(const QString& aName);

// The names of the file options the ticked categories offer for aSites: an unticked node is skipped
// with its subtree, a ticked node gives its place's options and its children are walked, a partly
// ticked node only has its children walked.
QSet<QString> CollectFileOptionNames(const std::vector<TCheckedTreeNode>& aTopNodes,
                                     const std::set<TSiteSearchEnum>& aSites);

// Adds the offered options to aContainer (an existing one keeps its value) and deletes the others:
// first the file's options in file order (offered when their name is in aFileOptionNames), then the
// fixed blocks in table order. Call it under the search's data lock.
TFillPropertiesResult FillSearchProperties(TPropertyContainer& aContainer,
                                           const TOptionConditions& aConditions,
                                           const TSearchOptions* aFileOptions,
                                           const QSet<QString>& aFileOptionNames);
