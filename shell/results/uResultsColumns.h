// The columns of the results list: their captions, alignments, widths and visibility keys, and the
// text each shows for a result.
#pragma once

#include <QLocale>
#include <QString>
#include <QtCore/qnamespace.h>
#include <array>

class IEntry;

// Column indexes of the results list.
enum TResultsColumn : int {
    rcIcons = 0,
    rcImage = 1,
    rcDate = 2,
    rcCaption = 3,
    rcPrice = 4,
    rcLocation = 5,
    rcCategory = 6,
    rcFoundOn = 7,
    rcMileage = 8,
    rcColor = 9,
    rcSeller = 10,
    rcZip = 11,
    rcStockNumber = 12,
};
inline constexpr int cResultsColumnCount = 13;

struct TResultsColumnDef {
    const char* Caption;
    Qt::Alignment Alignment;
    int Width; // 0 for the caption column, which takes the room left
    int MinWidth;
    int MaxWidth; // 0: no maximum
    // The width a hidden column gets back when it is shown again; 0 for columns never hidden.
    int Tag;
    // The key of the visible-columns setting and the name of the dialog's check box; empty for the
    // icon column.
    const char* VisibleKey;
};

const std::array<TResultsColumnDef, cResultsColumnCount>& ResultsColumns();
const TResultsColumnDef& ResultsColumn(int aColumn);
// The column whose caption equals aCaption ignoring case, or -1.
int GetListViewColumnByCaption(const QString& aCaption);
// The name under which the column settings keep the widths of this list.
inline const QString kResultsListName = QStringLiteral("lvResults");

// The price as the list shows it: the general format with up to 15 significant digits and
// aLocale's decimal separator, no grouping; "---" when it is not above 0.
QString PriceText(double aPrice, const QLocale& aLocale = QLocale());
// The text of column aColumn (1 to 12) for aEntry; empty for column 0 and for columns beyond.
QString ResultColumnText(const IEntry& aEntry, int aColumn, const QLocale& aLocale = QLocale());
// What a row shows for a result that is missing: column 0 "---ERROR---", columns 1 to 11 "-".
QString MissingEntryColumnText(int aColumn);
