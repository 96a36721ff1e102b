/*
 * Holds a fixed table of option blocks and fills a search's property container from it. MakeBlocks
 * builds the table once, and SiteOptionBlocks keeps it for the program's life. Each block carries
 * a group, a category bit mask, a site index or -1, and options made by the small helpers below.
 * FillSearchProperties first walks the search-options file's options: it keeps those whose names
 * CollectFileOptionNames gathered from the ticked category tree and deletes the rest. Then it adds
 * each block that BlockOffered passes and deletes each block that fails, reporting whether
 * anything was offered and whether anything was new.
 */
#include "uSiteOptionsTable.h"

#include "uAdTextUtils.h"
#include "uPetPickLists.h"
#include "uPlace.h"
#include "uPropertyContainer.h"
#include "uSearchOptions.h"

namespace {

// Each helper reads key and caption as Latin-1, so both must be plain Latin-1 text. Only Pick
// carries a pick list; the other helpers leave it empty, which the struct reserves for ptPickList.
TFixedOption Int(const char* aKey, const char* aCaption) {
    return {QString::fromLatin1(aKey), QString::fromLatin1(aCaption), ptInteger, {}};
}
TFixedOption Dbl(const char* aKey, const char* aCaption) {
    return {QString::fromLatin1(aKey), QString::fromLatin1(aCaption), ptDouble, {}};
}
TFixedOption Str(const char* aKey, const char* aCaption) {
    return {QString::fromLatin1(aKey), QString::fromLatin1(aCaption), ptString, {}};
}
TFixedOption Bool(const char* aKey, const char* aCaption) {
    return {QString::fromLatin1(aKey), QString::fromLatin1(aCaption), ptBoolean, {}};
}
TFixedOption Pick(const char* aKey, const char* aCaption, QStringList aPickList) {
    return {QString::fromLatin1(aKey), QString::fromLatin1(aCaption), ptPickList, std::move(aPickList)};
}

// Splits a UTF-8 list on '|', keeping each item's text as written. For example, "Lost|Found" gives
// two items, and "All=0" gives the single item "All=0".
QStringList Split(const char* aList) {
    return QString::fromUtf8(aList).split(QLatin1Char('|'));
}

// Order matters: FillSearchProperties adds blocks in this order, and FindFixedOption returns the
// first option with a key. This first block has no group or site, so the price range is offered
// whenever for-sale or housing is ticked.
std::vector<TOptionBlock> MakeBlocks() {
    std::vector<TOptionBlock> blocks;
    blocks.push_back({QString(),
                      ocForSale | ocHousing,
                      -1,
                      {Dbl("price_min", "Price Min"), Dbl("price_max", "Price Max")}});
    // A block with category mask 0 ignores categories, so this one is offered whenever its site is
    // ticked.
    blocks.push_back({QStringLiteral("Craigslist"),
                      0,
                      ssCraigslist,
                      {Pick("craigslist_rss", "Process RSS feeds", Split("undefined|yes|no"))}});
    // Car-site block: offered only when both the for-sale category and this site are ticked. The
    // years and mileages are free integers, while the other fields choose from fixed lists.
    blocks.push_back(
        {QStringLiteral("CarsCom"),
         ocForSale,
         ssCarsCom,
         {Str("carscom_keywords", "Keywords"),
          Pick("carscom_keywords_mode", "Keywords Match", Split("all words|any words|exact phrase")),
          Pick("carscom_car_usability", "Car Type", Split("any|new cars|used cars|certified used cars")),
          Pick("carscom_body_style", "Body Style",
               Split(
                   "all body styles|convertible|coupe|full size van|hatchback|minivan|pickup truck|SUV|sedan|"
                   "wagon")),
          Int("carscom_year_min", "Minimum Year"), Int("carscom_year_max", "Maximum Year"),
          Int("carscom_mileage_min", "Minimum Mileage"), Int("carscom_mileage_max", "Maximum Mileage"),
          Pick("carscom_exterior_color", "Exterior Color",
               Split("Any Color|Beige|Black|Blue|Brown|Gold|Gray|Green|Orange|Pink|Purple|Red|Silver|White|"
                     "Yellow")),
          Pick("carscom_drivetrain", "Drivetrain",
               Split("Any Drive Train|4x2/2-wheel drive|4x4/4-wheel drive|AWD|FWD|RWD")),
          Pick("carscom_transmission", "Transmission",
               Split("Any Transmission|Automanual|Automatic|CVT|Manual")),
          Bool("carscom_fuel_gasoline", "Fuel - Gasoline"),
          Bool("carscom_fuel_e85_gasoline", "Fuel - E-85/Gasoline"),
          Bool("carscom_fuel_gasoline_hybrid", "Fuel - Gasoline Hybrid"),
          Bool("carscom_fuel_diesel", "Fuel - Diesel"), Bool("carscom_fuel_electric", "Fuel - Electric"),
          Bool("carscom_fuel_cng", "Fuel - CNG"),
          Pick("carscom_date", "Listings Placed Within",
               Split("All Dates|Last 1 Day|Last 3 Days|Last 7 Days|Last 2 Weeks|Last Month")),
          Pick("carscom_seller_type", "Seller Type",
               Split("All Listing Types|Dealer|Private party + Classified"))}});
    blocks.push_back(
        {QStringLiteral("Autotrader"),
         ocForSale,
         ssAutotrader,
         {Str("autotrader_keywords", "Keywords"),
          Pick("autotrader_car_usability", "Car Type", Split("All Cars|New Cars|Certified Cars|Used Cars")),
          Pick(
              "autotrader_body_style", "Body Style",
              Split("Any Body Styles|AWD/4WD|Commercial|Convertible|Coupe|Hatchback|Hybrid / Electric|Luxury|"
                    "Sedan|SUV|Truck|Van / Minivan|Wagon")),
          Int("autotrader_year_min", "Minimum Year"), Int("autotrader_year_max", "Maximum Year"),
          Pick("autotrader_seller_type", "Seller Type",
               Split("Dealers and Private Sellers|Dealers Only|Private Sellers Only|Trade-In Marketplace "
                     "Dealers")),
          Pick("autotrader_transmission", "Transmission", Split("Any Transmission|Automatic|Manual")),
          Pick("autotrader_engine", "Engine",
               Split("Any Engine|3 Cylinder|4 Cylinder|5 Cylinder|6 Cylinder|8 Cylinder|10 Cylinder|12 "
                     "Cylinder|Electric|Hybrid|Rotary Engine")),
          Pick("autotrader_drivetrain", "Drivetrain",
               Split("Any Drive|Front wheel drive|Rear wheel drive|All wheel drive")),
          Pick("autotrader_doors", "Doors", Split("Any Number|Two Door|Three Door|Four Door|Five Door")),
          Pick("autotrader_fuel", "Fuel", Split("Any Fuel Type|Alternative|Diesel|Electric|Gasoline|Hybrid")),
          Pick("autotrader_mileage", "Mileage",
               Split("Any Mileage|Under 15,000|Under 30,000|Under 45,000|Under 60,000|Under 75,000|Under "
                     "100,000|Under 150,000|Under 200,000|Over 200,000")),
          Pick("autotrader_exterior_color", "Exterior Color",
               Split("Any Color|Beige|Black|Blue|Brown|Burgundy|Charcoal|Gold|Gray|Green|Off "
                     "White|Orange|Pink|Purple|Red|Silver|Tan|Turquoise|White|Yellow")),
          Bool("autotrader_with_photos", "With Photos Only"),
          Bool("autotrader_with_prices", "With Prices Only"),
          Bool("autotrader_special_offers", "Special Offers Only")}});
    // Boat-site blocks follow the car pattern: for-sale category plus their own site, with free
    // text for make or model and integer ranges for length and year.
    blocks.push_back(
        {QStringLiteral("BoatTrader"),
         ocForSale,
         ssBoattrader,
         {Str("boattrader_keywords", "Keywords"),
          Bool("boattrader_exact_keywords", "Search for exact keywords"),
          Pick("boattrader_boat_usability", "Boat Used", Split("All Boats|Pre-Owned Boats|New Boats")),
          Pick("boattrader_boat_type", "Boat Category",
               Split("All Boat Types|Power Boats|Sailboats|Small boats|PWC")),
          Str("boattrader_manufacturer", "Manufacturer"), Int("boattrader_length_min", "Length Min (ft)"),
          Int("boattrader_length_max", "Length Max (ft)"), Int("boattrader_year_min", "Year Min"),
          Int("boattrader_year_max", "Year Max"), Str("boattrader_model", "Model"),
          Pick("boattrader_boat_fuel_type", "Engine Fuel", Split("All Types|Diesel|Electric|Gas|Other")),
          Pick("boattrader_boat_hull_type", "Hull Material",
               Split("All Types|Aluminum|Ferro Cement|Fiberglass/Composite|Fiberglass "
                     "Reinforced|Inflatable|Plastic|Rigid Inflatable|Steel|Wood|Other")),
          Pick("boattrader_boat_engine_type", "Engine Type",
               Split("All Types|Direct Drive|Jet Drive|Single Inboard|Single I/O|Single Outboard|Twin "
                     "Inboard|Twin I/O|Twin Outboard|Triple I/O|Triple Outboard|V-Drive|None|Other")),
          Pick("boattrader_boat_show_listings", "Show Listings",
               Split("All|With Photos|With Video|With Photos or Video|With Photos and Video"))}});
    blocks.push_back(
        {QStringLiteral("BoatsCom"),
         ocForSale,
         ssBoatsCom,
         {Str("boatscom_keywords", "Keywords"),
          Pick("boatscom_boat_usability", "Boat Used", Split("All Boats|Pre-Owned Boats|New Boats")),
          Pick("boatscom_boat_category", "Boat Category",
               Split("All Boats|Fishing Boats|Power Boats|Sailboats")),
          Str("boatscom_make", "Make/Brand"), Int("boatscom_year_min", "Year Min"),
          Int("boatscom_year_max", "Year Max"), Int("boatscom_length_min", "Length Min (ft)"),
          Int("boatscom_length_max", "Length Max (ft)"),
          Pick("boatscom_hull_type", "Hull Material",
               Split("All|Aluminum|Composite|Ferro-Cement|Fiberglass|Hypalon|PVC|Roplene|Steel|Wood|Other")),
          Pick("boatscom_fuel_type", "Engine Fuel", Split("All|Diesel|Gas/Petrol|Other")),
          Pick("boatscom_engine_count", "No. of Engines", Split("All|1|2|None|Other")),
          Bool("boatscom_videos_only", "Only with videos"),
          Pick(
              "boatscom_date", "Listings Placed Within",
              Split("All Dates|Last 1 Day|Last 3 Days|Last 7 Days|Last 2 Weeks|Last Month|Last 2 Months"))}});
    blocks.push_back(
        {QStringLiteral("eBay Motors"),
         ocForSale,
         ssEbayMotors,
         {Str("ebaymotors_keywords", "Keywords"),
          Pick(
              "ebaymotors_make", "Make",
              Split(
                  "Any|AMC|Acura|Alfa Romeo|Aston Martin|Audi|Austin|Austin "
                  "Healey|BMW|Bentley|Bugatti|Buick|Cadillac|Chevrolet|Chrysler|Citroen|Cord|Daewoo|Datsun|"
                  "DeLorean|DeSoto|Dodge|Eagle|Edsel|Ferrari|Fiat|Ford|GMC|Geo|Honda|Hummer|Hyundai|Infiniti|"
                  "International Harvester|Isuzu|Jaguar|Jeep|Kia|Lamborghini|Lancia|Land "
                  "Rover|Lexus|Lincoln|Lotus|MG|Maserati|Maybach|Mazda|Mercedes-Benz|Mercury|Mini|Mitsubishi|"
                  "Nash|Nissan|Oldsmobile|Opel|Other Makes|Packard|Peugeot|Plymouth|Pontiac|Porsche|Ram|"
                  "Renault|Replica & Kit "
                  "Makes|Rolls-Royce|Saab|Saturn|Scion|Shelby|Smart|Studebaker|Subaru|Suzuki|Tesla|Toyota|"
                  "Triumph|Volkswagen|Volvo|Willys")),
          Str("ebaymotors_model", "Model"),
          Int("ebaymotors_year_min", "Year Min"),
          Int("ebaymotors_year_max", "Year Max"),
          Pick("ebaymotors_seller_type", "Seller Type", Split("Any|Dealer|Private Seller")),
          Pick("ebaymotors_body_type", "Body Type",
               Split("Any|Convertible|Coupe|Hatchback|Hearse|Limousine|Minivan/Van|Pickup "
                     "Truck|Sedan|SUV|Wagon")),
          Pick("ebaymotors_condition", "Condition", Split("Any|New|Used")),
          Pick("ebaymotors_transmission", "Transmission", Split("Any|Automatic|Manual")),
          Pick("ebaymotors_fuel", "Fuel Type",
               Split("Any|Biodiesel|CNG|Diesel|Electric|Ethanol-FFV|Gasoline|Hybrid-Electric|Steam")),
          Pick("ebaymotors_mileage", "Mileage",
               Split("Any|< 1,000 miles|< 5,000 miles|< 7,500 miles|< 10,000 miles|< 20,000 miles|< 36,000 "
                     "miles|< 50,000 miles|< 75,000 miles|< 100,000 miles|< 125,000 miles|< 150,000 miles|< "
                     "175,000 miles|< 200,000 miles|200,000 miles and more")),
          Pick("ebaymotors_ext_color", "Exterior Color",
               Split("Any|Black|Blue|Brown|Burgundy|Gold|Green|Gray|Orange|Purple|Red|Silver|Tan|Teal|White|"
                     "Yellow")),
          Pick("ebaymotors_int_color", "Interior Color",
               Split("Any|Black|Blue|Brown|Burgundy|Gold|Gray|Green|Red|Tan|Teal|White")),
          Pick("ebaymotors_cylinders", "Number of Cylinders", Split("Any|2|3|4|5|6|8|10|12")),
          Pick("ebaymotors_title_type", "Title Type",
               Split("Any|Clear|Salvage|Rebuilt, Rebuildable & Reconstructed|Lemon & Manufacturer "
                     "Buyback|Flood, Water Damage")),
          Pick("ebaymotors_disability_equipped", "Disability Equipped", Split("Any|Yes|No")),
          Bool("ebaymotors_4wd", "4 Wheel Drive"),
          Bool("ebaymotors_seller_ebay_store", "Sellers with eBay stores"),
          Bool("ebaymotors_seller_ebay_top", "Sellers Top-rated in eBay"),
          Bool("ebaymotors_only_auctions", "Only Auctions"),
          Bool("ebaymotors_only_buyitnow", "Only Buy It Now!"),
          Bool("ebaymotors_only_classified", "Only Classified Ads"),
          Bool("ebaymotors_only_free_shipping", "Only Free Shipping"),
          Bool("ebaymotors_only_no_reserve_price", "Only No Reserve Price"),
          Bool("ebaymotors_only_with_paypal", "Only With PayPal Accepted"),
          Bool("ebaymotors_only_accept_best_offer", "Only Accept Best Offer")}});
    // Pet-search blocks are switched on by the community category together with their own site.
    // The number prefixes in the captions order the fields as shown.
    blocks.push_back({QStringLiteral("LostMyDoggie"),
                      ocCommunity,
                      ssLostMyDoggie,
                      {Pick("lostmydoggie_search_type", "1. Search type", Split("Lost|Found")),
                       Pick("lostmydoggie_pet_type", "2. Pet Type", Split("Dog|Cat|Bird|Ferret|Cow")),
                       Pick("lostmydoggie_pet_breed", "3. Breed", Split("All=0")),
                       Pick("lostmydoggie_pet_color", "4. Color", Split("All=0")),
                       Pick("lostmydoggie_pet_size", "5. Size", Split("All=0")),
                       Pick("lostmydoggie_pet_sex", "6. Sex", Split("All|Male|Female")),
                       Str("lostmydoggie_pet_name", "7. Name")}});
    // Breed and colour lists come from shared pick-list functions rather than literal strings.
    blocks.push_back({QStringLiteral("FidoFinder"),
                      ocCommunity,
                      ssFidoFinder,
                      {Pick("fidofinder_search_type", "1. Search type", Split("Lost|Found")),
                       Pick("fidofinder_breed", "2. Breed", FidoFinderBreeds()),
                       Bool("fidofinder_similar_breeds", "3. Similar breeds"),
                       Pick("fidofinder_color", "4. Color", FidoFinderColors()),
                       Pick("fidofinder_size", "5. Size", Split("All|Small|Medium|Large")),
                       Pick("fidofinder_gender", "6. Gender", Split("All|Male|Female")),
                       Bool("fidofinder_recent", "7. Recent listings only")}});
    blocks.push_back(
        {QStringLiteral("TabbyTracker"),
         ocCommunity,
         ssTabbyTracker,
         {Pick("tabbytracker_search_type", "1. Search type", Split("Lost|Found")),
          Pick("tabbytracker_breed", "2. Breed", TabbyTrackerBreeds()),
          Pick("tabbytracker_color", "3. Color",
               Split("All=0|Black=1|Brown=2|Golden=3|Gray gray/silver/blue=5|Multicolored=9|Orange=8|Red "
                     "red/rust=4|Tan tan/beige=6|White=7")),
          Pick("tabbytracker_size", "4. Size", Split("All=0|Small=1|Medium=2|Large=3")),
          Pick("tabbytracker_pattern", "5. Pattern",
               Split("All=0|Bicolor=2|Calico=6|Solid=1|Spotted=8|Tabby=5|Tortoiseshell=7|Tuxedo=3|Van=4")),
          Bool("tabbytracker_recent", "6. Recent listings only")}});
    // The site's own city and area vocabularies are not shipped yet: only "All" is offered.
    blocks.push_back({QStringLiteral("FoundAndLstPets"),
                      ocCommunity,
                      ssFoundAndLostPets,
                      {Pick("foundandlostpets_search_type", "1. Search type", Split("All=|Lost=1|Found=2")),
                       Str("foundandlostpets_search", "2. Search text"),
                       Pick("foundandlostpets_pet_category", "3. Pet category",
                            Split("All=|Birds=6|Cats=2|Dogs=1|Horses=4|Rodents=3|Reptiles=5|Other=7")),
                       Pick("foundandlostpets_state", "4. State", FoundAndLostPetsStates()),
                       Pick("foundandlostpets_city", "5. City", FoundAndLostPetsCities()),
                       Pick("foundandlostpets_area", "6. Area", FoundAndLostPetsAreas()),
                       Str("foundandlostpets_chip", "7. Chip/Tattoo")}});
    // Options under one site index still use their own key prefix, so the keys stay unique across
    // the whole table.
    blocks.push_back(
        {QStringLiteral("LostPetAtlas"),
         ocCommunity,
         ssLostPetAtlas,
         {Pick("lost_pet_atlas_search_type", "1. Search type", Split("All=|Lost=Lost|Found=Found")),
          Pick("lost_pet_atlas_pet_type", "2. Pet type", Split("All=|Cats=cat|Dogs=dog")),
          Str("lost_pet_atlas_city", "3. City"), Str("lost_pet_atlas_state", "4. State/Province"),
          Str("lost_pet_atlas_zip", "5. Zip/Postal Code")}});
    // Mask 0, so this keyword option appears for its site under any category selection.
    blocks.push_back(
        {QStringLiteral("ClassifiedAds"), 0, ssClassifiedAds, {Str("classifiedads_keywords", "Keywords")}});
    // A second general block with an empty group, offered for housing under any site. When housing
    // is not ticked, only its keys are deleted, since there is no group to delete.
    blocks.push_back({QString(),
                      ocHousing,
                      -1,
                      {Bool("cats", "Cats"), Bool("dogs", "Dogs"),
                       Pick("bedrooms", "Bedrooms", Split("0+|1+|2+|3+|4+|5+|6+|7+|8+"))}});
    // Has a group but no site, so it depends on the jobs bit alone.
    blocks.push_back(
        {QStringLiteral("Jobs"),
         ocJobs,
         -1,
         {Bool("telecommute", "Telecommute"), Bool("part_time", "Part Time"),
          Bool("internship", "Internship"), Bool("contract", "Contract"), Bool("non_profit", "Non-Profit")}});
    // Personals block: an age range with no group and no site.
    blocks.push_back({QString(), ocPersonals, -1, {Int("age_min", "Age Min"), Int("age_max", "Age Max")}});
    return blocks;
}

// Both tests must pass. For example, mask ocForSale|ocHousing = 6 with ticked bits ocHousing = 4
// gives 6 & 4 = 4, so the block is offered. With only ocJobs = 8 ticked, 6 & 8 = 0, so it is not.
// Site must be -1 or below kSiteCount, since at() throws std::out_of_range otherwise.
bool BlockOffered(const TOptionBlock& aBlock, const TOptionConditions& aConditions) {
    const bool categories = aBlock.Categories == 0 || (aBlock.Categories & aConditions.Categories) != 0;
    const bool site = aBlock.Site < 0 || aConditions.Sites.at(static_cast<std::size_t>(aBlock.Site));
    return categories && site;
}

// Adds one option; answers whether it is new.
bool AddOption(TPropertyContainer& aContainer, const QString& aGroup, const QString& aKey,
               const QString& aCaption, int aType, const QStringList& aPickList,
               const QStringList& aShownValues) {
    // AddProp reports through alreadyThere whether the key existed before; the function answers
    // the inverse.
    bool alreadyThere = false;
    aContainer.AddProp(aGroup, aKey, alreadyThere, aShownValues, aPickList, aType, aCaption);
    return !alreadyThere;
}

// Walks one node's subtree and gathers option names only, discarding the option values. A ticked
// node with null Data contributes nothing itself but still has its children walked.
void CollectFrom(const TCheckedTreeNode& aNode, const std::set<TSiteSearchEnum>& aSites,
                 QSet<QString>& aNames) {
    // An unticked node ends the walk for its whole subtree, even if some descendants are marked
    // ticked.
    if (aNode.StateIndex == kTreeStateUnticked) {
        return;
    }
    if (aNode.StateIndex == kTreeStateTicked && aNode.Data != nullptr) {
        TSearchOptionMap options;
        aNode.Data->GetSearchOptions(&aSites, options);
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            aNames.insert(it.key());
        }
    }
    for (const TCheckedTreeNode& child : aNode.Children) {
        CollectFrom(child, aSites, aNames);
    }
}

} // namespace

// Built on the first call in a function-local static, so the references and the pointers from
// FindFixedOption stay valid for the rest of the program.
const std::vector<TOptionBlock>& SiteOptionBlocks() {
    static const std::vector<TOptionBlock> blocks = MakeBlocks();
    return blocks;
}

// Linear scan over every block and option; the first option with an equal key is returned.
// Comparison is exact and case-sensitive.
const TFixedOption* FindFixedOption(const QString& aKey) {
    for (const TOptionBlock& block : SiteOptionBlocks()) {
        for (const TFixedOption& option : block.Options) {
            if (option.Key == aKey) {
                return &option;
            }
        }
    }
    return nullptr;
}

// The default stored=shown pairs. Pick-list and complex options get none, and so does any type
// value the switch does not name.
QStringList ShownValuesOfType(TPropType aType) {
    switch (aType) {
    case ptInteger:
    case ptDouble:
        return {QStringLiteral("0=undefined")};
    case ptString:
        return {QStringLiteral("=undefined")};
    case ptBoolean:
        return {QStringLiteral("no=undefined")};
    case ptPickList:
    case ptComplex:
        break;
    }
    return {};
}

// Matches whole names after lower-casing. For example, "Jobs" gives ocJobs = 8, while "Job" gives
// 0. OR-ing 0 into the conditions adds no bit, so such a name switches on no category-bound block.
int OptionCategoryOfName(const QString& aName) {
    const QString name = aName.toLower();
    if (name == QLatin1String("community")) {
        return ocCommunity;
    }
    if (name == QLatin1String("for sale/wanted")) {
        return ocForSale;
    }
    if (name == QLatin1String("housing")) {
        return ocHousing;
    }
    if (name == QLatin1String("jobs")) {
        return ocJobs;
    }
    if (name == QLatin1String("personals")) {
        return ocPersonals;
    }
    return 0;
}

// Names found under several top nodes or several places merge into one entry of the set.
QSet<QString> CollectFileOptionNames(const std::vector<TCheckedTreeNode>& aTopNodes,
                                     const std::set<TSiteSearchEnum>& aSites) {
    QSet<QString> names;
    for (const TCheckedTreeNode& node : aTopNodes) {
        CollectFrom(node, aSites, names);
    }
    return names;
}

// Returns Offered and AnyNew both false only when no file option is kept and no block passes
// BlockOffered.
TFillPropertiesResult FillSearchProperties(TPropertyContainer& aContainer,
                                           const TOptionConditions& aConditions,
                                           const TSearchOptions* aFileOptions,
                                           const QSet<QString>& aFileOptionNames) {
    TFillPropertiesResult result;
    // Without a file-options object, only the fixed table is applied and no file option is
    // deleted.
    if (aFileOptions != nullptr) {
        for (const auto& option : aFileOptions->Options()) {
            // A file option outside the gathered names is deleted, so unticking its category
            // removes it from a container that held it before.
            if (aFileOptionNames.contains(option->Name())) {
                result.Offered = true;
                // AddOption stays on the left of || so it runs for every option. With the operands
                // swapped, the short-circuit would skip adding every option after the first new
                // one.
                result.AnyNew =
                    AddOption(aContainer, option->Group(), option->Name(), option->Caption(),
                              option->PropType(), option->PickListOptions(), option->ModifiedValues()) ||
                    result.AnyNew;
            } else {
                aContainer.DeleteProp(option->Name());
            }
        }
    }
    // Blocks are handled in table order, and each block is either fully added or fully deleted.
    for (const TOptionBlock& block : SiteOptionBlocks()) {
        if (BlockOffered(block, aConditions)) {
            result.Offered = true;
            for (const TFixedOption& option : block.Options) {
                result.AnyNew = AddOption(aContainer, block.Group, option.Key, option.Caption, option.Type,
                                          option.PickList, ShownValuesOfType(option.Type)) ||
                                result.AnyNew;
            }
        } else {
            // A group is a stored key too; deleting by key as well catches an option stored under
            // another group by an older program.
            if (!block.Group.isEmpty()) {
                aContainer.DeletePropCategory(block.Group);
            }
            // For blocks with an empty group, these key deletions are the only removal.
            for (const TFixedOption& option : block.Options) {
                aContainer.DeleteProp(option.Key);
            }
        }
    }
    return result;
}
