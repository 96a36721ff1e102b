// The pictures of the ribbon's commands that the desktop's own pictures do not serve: drawn here, so
// they look the same on every desktop and need no image files.
#pragma once

#include <QIcon>

class QAction;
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
    Export,
    Keyboard,
};

// The picture, at the ribbon's small (16) and large (32) sizes.
QIcon RibbonIcon(TRibbonPicture aPicture);

// Gives the results views' sort, column and view commands their pictures.
void SetResultsCommandIcons(TResultsViews& aViews);

// The picture a large ribbon button shows for aCommand, exactly aSize square: the command's own when
// it is so; else the ribbon's drawing for the command where there is one (the desktop gives some
// pictures, such as the floppy disk and the computer, only small); else the command's picture
// enlarged or centred on a square. The caption under a button stands as far below its top as the
// picture is high: with every picture of one size, the captions of a row stand on one line.
QIcon LargeRibbonIcon(const QAction& aCommand, int aSize);
