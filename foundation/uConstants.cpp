/*
 * Holds the program's fixed lists, each built once as a function-local static on first call: the
 * site display names and the main window's control hints. The object-store file names are
 * different: they are worked out from the command line on every call. The name list must keep the
 * order of TSiteSearchEnum, because SiteSearchName indexes it by the enum's integer value.
 */
#include "uConstants.h"

#include "uCommandLine.h"

const QStringList& SiteSearchNames() {
    // There are fifteen entries, one per site, in enum order. Inserting or reordering a name would
    // shift every site after it onto the wrong name.
    static const QStringList names{
        QStringLiteral("Craigslist"),
        QStringLiteral("Backpage"),
        QStringLiteral("Oodle"),
        QStringLiteral("EBayClassifieds"),
        QStringLiteral("Cars.com"),
        QStringLiteral("Autotrader.com"),
        QStringLiteral("BoatTrader.com"),
        QStringLiteral("Boats.com"),
        QStringLiteral("EbayMotors"),
        QStringLiteral("LostMyDoggie.com"),
        QStringLiteral("FidoFinder.com"),
        QStringLiteral("TabbyTracker.com"),
        QStringLiteral("FoundAndLostPets.com"),
        QStringLiteral("LostPetAtlas.com"),
        QStringLiteral("ClassifiedAds.com"),
    };
    return names;
}

QString SiteSearchName(TSiteSearchEnum aSite) {
    // QStringList::value returns an empty string for an index outside the list instead of failing.
    return SiteSearchNames().value(int(aSite));
}

QString ObjectStorageFileName() {
    // The lookup uses separator " ", so the name must be its own argument followed by the path. A
    // "dataFile" left as the last argument gives no value, and the default name is used. The
    // command line is read again on each call, so a later SetCommandLineArgs changes the names
    // returned.
    const QString dataFile = GetCommandLineParamValue(QStringLiteral("dataFile"), true, QStringLiteral(" "));
    return dataFile.isEmpty() ? QStringLiteral("object_storage.cur") : dataFile;
}

QString ObjectStorageBackupFileName() {
    const QString dataFile = GetCommandLineParamValue(QStringLiteral("dataFile"), true, QStringLiteral(" "));
    // With "dataFile store.cur" the backup is "store.cur.tmp". Without it, the two defaults share
    // a stem and differ only in extension.
    return dataFile.isEmpty() ? QStringLiteral("object_storage.tmp") : dataFile + QStringLiteral(".tmp");
}

const QStringList& MainWindowHints() {
    // tbtnCloseSearch appears twice in this list, so when the hints are applied in order, its
    // later hint (about closing the current tab) is the one that remains.
    static const QStringList hints{
        QStringLiteral("tbtnMap=From here you can see how results are spread over the map"),
        QStringLiteral(
            "sbtnPredefinedkeywordPatterns=Use these buttons to easily build advanced search queries"),
        QStringLiteral("edtSearchInResults=Using this, you can quick search in the results"),
        QStringLiteral("tbtnCloseSearch=Use these buttons and the tabs below for managing your searches"),
        QStringLiteral("tbtnSelection=From here you can apply different actions to the marked results"),
        QStringLiteral("tbtnAddToFavourites=Use this button to add the currently selected result to the "
                       "favourites list"),
        QStringLiteral("cbShowFavourites=By checking/unchecking this box you switch between favourites/all "
                       "results"),
        QStringLiteral("tbtnExportToExcel=Use this button to export all the results or favourites to Excel"),
        QStringLiteral("tbtnSearch32=Use this button to start/stop the current search"),
        QStringLiteral("btnSearch=Use this button to start/stop the current search"),
        QStringLiteral("cbClearResults=Check this box to clear the old results before starting the search"),
        QStringLiteral(
            "cbMapPreviewOnFinish=Check this box to see how results are spread over the map when the "
            "search is done"),
        QStringLiteral("tbtnOptions=From here you can change different program preferences"),
        QStringLiteral("tbtnManageAlerts=This button is used to open the alert management window."),
        QStringLiteral("edtSearchLocations=You can quickly position to the location you want"),
        QStringLiteral("tvLocations=Select any combination of the locations you want to search in"),
        QStringLiteral("tbRange=You can also search in a range around the selected locations"),
        QStringLiteral("tvCategories=Select any combination of the categories you want to search in"),
        QStringLiteral(
            "edtPageCount=Allows you to enter the amount of Craigslist pages you want to get results "
            "from"),
        QStringLiteral(
            "splitterCriteria=Click here to get more workspace by hiding/showing the criteria panel"),
        QStringLiteral("sbtnClearAllFields=This button clears all the criteria fields"),
        QStringLiteral("sbtnEraseResults=This button erases the results gathered so far"),
        QStringLiteral("tbtbEraseResults=This button erases the results gathered so far"),
        QStringLiteral("tbtnCloneSearch=This button clones the current search into a new tab"),
        QStringLiteral("tbtnCloseSearch=This button closes the current search tab"),
        QStringLiteral("tbtnNewSearch=This button opens a new search tab"),
    };
    return hints;
}
