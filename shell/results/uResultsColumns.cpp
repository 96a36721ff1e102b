/*
 * Holds the fixed table of the results list's thirteen columns, in the order of the TResultsColumn
 * indexes. The list view takes its widths and limits from this table, and the settings take its
 * visibility keys. ResultColumnText and MissingEntryColumnText turn a result, or a missing one,
 * into each cell's text. GetListViewColumnByCaption maps a caption back to its index.
 */
#include "uResultsColumns.h"

#include "uConstants.h"
#include "uEntry.h"

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// An entry without a properties object gives an empty cell rather than failing.
QString PropertyText(const IEntry& aEntry, const char* aKey) {
    const IEntryPropertiesPtr properties = aEntry.GetEntryProperties();
    return properties ? properties->GetPropValue(QString::fromLatin1(aKey)) : QString();
}

} // namespace

const std::array<TResultsColumnDef, cResultsColumnCount>& ResultsColumns() {
    // Each row holds the caption, alignment, width, minimum, maximum, tag and key. For example,
    // Location starts 157 wide, cannot go below 75, has no maximum and comes back at 75 when shown
    // again. The icon, Image, Date and Price columns have equal minimum and maximum, so the view
    // fixes their width.
    static const std::array<TResultsColumnDef, cResultsColumnCount> columns{{
        {"", kLeft, 40, 40, 40, 0, ""},
        {"Image", kCentre, 55, 55, 55, 55, "cbImage"},
        {"Date", kCentre, 55, 55, 55, 55, "cbDate"},
        {"Caption", kLeft, 0, 250, 0, 0, "cbCaption"},
        {"Price", kRight, 60, 60, 60, 60, "cbPrice"},
        {"Location", kLeft, 157, 75, 0, 75, "cbLocation"},
        {"Category", kLeft, 157, 75, 0, 75, "cbCategory"},
        {"Found on", kLeft, 98, 75, 0, 75, "cbFoundOn"},
        {"Mileage", kLeft, 75, 75, 0, 75, "cbMileage"},
        {"Color", kLeft, 75, 75, 0, 75, "cbColor"},
        {"Seller", kLeft, 75, 75, 0, 75, "cbSeller"},
        {"ZIP code", kLeft, 75, 75, 0, 75, "cbZip"},
        {"Stock #", kLeft, 75, 75, 0, 75, "cbStockNumber"},
    }};
    return columns;
}

const TResultsColumnDef& ResultsColumn(int aColumn) {
    // at() throws std::out_of_range for an index outside 0 to 12 instead of reading past the
    // table.
    return ResultsColumns().at(static_cast<std::size_t>(aColumn));
}

int GetListViewColumnByCaption(const QString& aCaption) {
    for (int i = 0; i < cResultsColumnCount; ++i) {
        if (aCaption.compare(QLatin1String(ResultsColumn(i).Caption), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QString PriceText(double aPrice, const QLocale& aLocale) {
    // Written as a negated test so that NaN also gives "---", as do 0 and negative prices.
    if (!(aPrice > 0)) {
        return QStringLiteral("---");
    }
    QLocale locale = aLocale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // For example, 12.5 in a locale whose decimal point is a comma gives "12,5", and 1500 gives
    // "1500" with no group separator.
    return locale.toString(aPrice, 'g', 15);
}

QString ResultColumnText(const IEntry& aEntry, int aColumn, const QLocale& aLocale) {
    switch (aColumn) {
    case rcImage:
        return aEntry.GetHasImage() ? QStringLiteral("yes") : QStringLiteral("-");
    case rcDate:
        return aEntry.GetDate();
    case rcCaption:
        return aEntry.GetName();
    case rcPrice:
        return PriceText(aEntry.GetPrice(), aLocale);
    case rcLocation:
        return aEntry.GetLocationString();
    case rcCategory:
        return aEntry.GetCategoryString();
    case rcFoundOn:
        return SiteSearchName(aEntry.GetFromSite());
    case rcMileage:
        return PropertyText(aEntry, "mileage");
    case rcColor:
        return PropertyText(aEntry, "color");
    case rcSeller:
        return PropertyText(aEntry, "seller");
    case rcZip:
        return PropertyText(aEntry, "zip");
    case rcStockNumber:
        return PropertyText(aEntry, "stock_number");
    default:
        return QString();
    }
}

QString MissingEntryColumnText(int aColumn) {
    // Only the icon column flags the error. Column 12 (Stock #) and any other index get an empty
    // text.
    if (aColumn == rcIcons) {
        return QStringLiteral("---ERROR---");
    }
    return aColumn >= 1 && aColumn <= 11 ? QStringLiteral("-") : QString();
}
