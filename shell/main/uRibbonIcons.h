// The pictures of the ribbon's Results page commands: drawn here, so they look the same on every
// desktop and need no image files.
#pragma once

#include <QIcon>

class TResultsViews;

enum class TRibbonPicture {
    Date,
    Caption,
    Price,
    Location,
    Category,
    Ascending,
    Descending,
    VisibleColumns,
    AsList,
    AsThumbnails,
};

// The picture, at the ribbon's small (16) and large (32) sizes.
QIcon RibbonIcon(TRibbonPicture aPicture);

// Gives the results views' sort, column and view commands their pictures.
void SetResultsCommandIcons(TResultsViews& aViews);
