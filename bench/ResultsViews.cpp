// The results list over a search of 100,000 visible results: filling the list (the rows set and
// the first page painted) and scrolling it (pages painted across the whole list), beside plain
// painting of the same texts of the same rows with QPainter; and sorting the visible list by each
// sortable column, beside a plain std::stable_sort of the same keys made beforehand.
#include "BenchSupport.h"
#include "ManualClock.h"
#include "uColorSettings.h"
#include "uConstants.h"
#include "uFilter.h"
#include "uResultsColumns.h"
#include "uResultsListView.h"
#include "uResultsModel.h"
#include "uResultsSort.h"
#include "uResultsViews.h"
#include "uSearch.h"
#include "uSearchServices.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// The number of results built, shown, sorted and scrolled over; the fill benchmark also requires
// the list to hold exactly this many rows.
constexpr int kEntries = 100000;
// Scroll targets are spread evenly over the list: with 100,000 entries and 50 pages, page i starts
// at row i * 99999 / 50, so row 1999 for i = 1 and row 99999 for i = 50.
constexpr int kScrollPages = 50;
// A fixed day for the date sort keys and for the clock set in main, so the results do not depend
// on the day the bench runs.
const QDate kToday(2026, 1, 15);

// The fields the list shows and sorts by, as plain values.
struct TPlainRow {
    QString date;
    QString name;
    double price;
    QString location;
    QString category;
    bool hasImage;
    // isNew and visited copy the flags set on each entry, so the plain painter can choose the same
    // row background as the list.
    bool isNew;
    bool visited;
};

// The entries and their plain copies are built in the same order, so plain[i] and entries[i]
// describe the same result; the sort check and the plain sort's indexes rely on this.
struct TData {
    std::shared_ptr<TSearch> search;
    std::vector<IEntryPtr> entries;
    std::vector<TPlainRow> plain;
};

// The function-local static builds everything once, on the first call, and every benchmark and
// iteration reuses it; both benchmarks make that call before starting any stopwatch.
const TData& Data() {
    static const TData data = [] {
        static const char* const kMonths[] = {"Nov", "Dec", "Jan"};
        static const char* const kMakes[] = {"Honda Civic", "Toyota Camry", "Ford F-150", "Honda Accord",
                                             "Subaru Outback"};
        static const char* const kPlaces[] = {"Boston - Back Bay", "New York City - Brooklyn",
                                              "San Francisco - SOMA", "Chicago - Loop"};
        static const char* const kCategories[] = {"cars & trucks - by owner", "cars & trucks - by dealer",
                                                  "auto parts", "motorcycles"};
        auto services = std::make_shared<TSearchServices>();
        TData result;
        result.search = TSearch::Create(services);
        result.entries.reserve(kEntries);
        result.plain.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            TParsedEntry parsed;
            // Dates cycle through three months and days 1 to 28; for example, i = 30 gives "Nov
            // 3".
            parsed.Date = QStringLiteral("%1 %2").arg(QString::fromLatin1(kMonths[i % 3])).arg(i % 28 + 1);
            // The year runs from 2000 to 2019, the make changes every 7 rows, and the number is (i
            // * 7919) % kEntries, which stays within int because 99999 * 7919 is about 7.9e8. For
            // example, i = 1 gives "2001 Honda Civic LX, one owner, clean title #7919".
            parsed.Name = QStringLiteral("%1 %2 LX, one owner, clean title #%3")
                              .arg(2000 + i % 20)
                              .arg(QString::fromLatin1(kMakes[(i / 7) % 5]))
                              .arg((i * 7919) % kEntries);
            // The 64-bit literal keeps the number out of int range, and adding i gives each row
            // its own link.
            parsed.Link = QStringLiteral("http://sfbay.craigslist.org/sfc/cto/%1.html").arg(4800000000LL + i);
            // The price is 500 plus a multiple of 100, plus a quarter step from i % 4; for
            // example, i = 3 gives 500 + 14 * 100 + 0.75 = 1900.75.
            parsed.Price = 500 + ((i * 37) % 97) * 100 + (i % 4) * 0.25;
            parsed.LocationString = QString::fromLatin1(kPlaces[(i / 3) % 4]);
            parsed.CategoryString = QString::fromLatin1(kCategories[(i / 11) % 4]);
            parsed.HasImage = i % 2 == 0;
            // Only every fifth row gets a local time, so the date keys cover both rows with a time
            // and rows without one.
            if (i % 5 == 0) {
                parsed.LocalDateTime = QDateTime(QDate(2025, 12, i % 28 + 1), QTime(i % 24, 0));
            }
            auto entry = std::make_shared<TEntry>(result.search, parsed);
            entry->SetNew(i % 3 == 0);
            entry->SetVisited(i % 7 == 0);
            // The plain row takes the same parsed values and the same new and visited rules as the
            // entry above.
            result.plain.push_back({parsed.Date, parsed.Name, parsed.Price, parsed.LocationString,
                                    parsed.CategoryString, parsed.HasImage, i % 3 == 0, i % 7 == 0});
            result.entries.push_back(std::move(entry));
        }
        return result;
    }();
    return data;
}

// Runs the search's filter over every entry so that all of them become the visible results that
// the list shows and the sort orders.
void ShowAll(const TData& aData) {
    aData.search->Filter().Execute(aData.entries);
}

// The plain side of painting rows: the same texts, made from the plain fields, in the same cells.
class TPlainPainter {
public:
    // Reads each column's left edge and width from the live list's header, giving hidden columns a
    // width of 0, so the plain side draws into the same cells as the list.
    TPlainPainter(const QHeaderView& aHeader, int aRowHeight, const QSize& aSize,
                  const TColorSettings& aColors)
        : fRowHeight(aRowHeight)
        , fImage(aSize, QImage::Format_ARGB32_Premultiplied)
        , fNew(ColorToQColor(aColors.NewBackgroundColor()))
        , fVisited(ColorToQColor(aColors.VisitedBackgroundColor())) {
        for (int column = 0; column < cResultsColumnCount; ++column) {
            fLefts.push_back(aHeader.sectionViewportPosition(column));
            fWidths.push_back(aHeader.isSectionHidden(column) ? 0 : aHeader.sectionSize(column));
        }
    }

    // Clears the image, then paints as many rows as fit plus one partly shown row, starting at
    // aFirst and stopping at the end of aRows. For example, a 600-pixel image with 20-pixel rows
    // paints 31 rows.
    void PaintPage(const std::vector<TPlainRow>& aRows, int aFirst) {
        fImage.fill(Qt::white);
        QPainter painter(&fImage);
        const QLocale locale;
        const int rows = fImage.height() / fRowHeight + 1;
        for (int i = 0; i < rows && aFirst + i < static_cast<int>(aRows.size()); ++i) {
            const TPlainRow& row = aRows[static_cast<std::size_t>(aFirst + i)];
            const int top = i * fRowHeight;
            // When a row is both visited and new, the visited color wins; i = 21 is such a row,
            // since 21 is divisible by both 3 and 7.
            if (row.visited || row.isNew) {
                painter.fillRect(0, top, fImage.width(), fRowHeight, row.visited ? fVisited : fNew);
            }
            // One text per column, indexed by column number; the first entry and the last five
            // given entries stay empty.
            const QString texts[cResultsColumnCount] = {QString(),
                                                        row.hasImage ? QStringLiteral("yes")
                                                                     : QStringLiteral("-"),
                                                        row.date,
                                                        row.name,
                                                        PriceText(row.price, locale),
                                                        row.location,
                                                        row.category,
                                                        SiteSearchName(ssCraigslist),
                                                        QString(),
                                                        QString(),
                                                        QString(),
                                                        QString(),
                                                        QString()};
            // Column 0 is skipped, as are zero-width (hidden) columns. Each cell is inset by 4
            // pixels on both sides, and its text is elided to fit the inset width.
            for (int column = 1; column < cResultsColumnCount; ++column) {
                const auto c = static_cast<std::size_t>(column);
                if (fWidths[c] > 0) {
                    const QRect cell(fLefts[c] + 4, top, fWidths[c] - 8, fRowHeight);
                    painter.drawText(
                        cell, static_cast<int>(ResultsColumn(column).Alignment.toInt()),
                        painter.fontMetrics().elidedText(texts[c], Qt::ElideRight, cell.width()));
                }
            }
        }
    }

private:
    int fRowHeight;
    QImage fImage;
    QColor fNew;
    QColor fVisited;
    // fLefts and fWidths are indexed by column and fixed when the painter is constructed.
    std::vector<int> fLefts;
    std::vector<int> fWidths;
};

// Each iteration builds a fresh view, so "fill" times setting the search on an empty list plus one
// render of the first page, and "scroll" times kScrollPages scrolls, each followed by a render.
void BM_ResultsListFillAndScroll100k(benchmark::State& state) {
    const TData& data = Data();
    ShowAll(data);
    TColorSettings colors;
    TRatioReport report;
    report.Define("fill", "plain QPainter drawing of the same texts of the first page's rows, same cells");
    report.Define("scroll", "plain QPainter drawing of the same pages of rows across the list");
    for (auto _ : state) {
        TResultsViews views(nullptr, nullptr);
        views.Model().SetColorSettings(&colors);
        views.resize(1000, 600);
        views.show();
        // Processing events lets the resize and show settle before any timing starts.
        QApplication::processEvents();
        QWidget& viewport = *views.lvResults->viewport();
        QImage page(viewport.size(), QImage::Format_ARGB32_Premultiplied);

        const TStopwatch fill;
        views.SetCurrentSearch(data.search);
        viewport.render(&page);
        const double fillMs = fill.Ms();

        const TStopwatch scroll;
        for (int i = 1; i <= kScrollPages; ++i) {
            const int row = static_cast<int>(static_cast<qint64>(i) * (kEntries - 1) / kScrollPages);
            views.lvResults->scrollTo(views.Model().index(row, rcCaption), QAbstractItemView::PositionAtTop);
            viewport.render(&page);
        }
        const double scrollMs = scroll.Ms();
        benchmark::DoNotOptimize(page.constBits());
        // The row count is checked after timing; a list missing results would make both times
        // meaningless.
        if (views.Model().rowCount() != kEntries) {
            state.SkipWithError("The list does not hold every result.");
            return;
        }

        // The row height is taken from the first row, and std::max(1, ...) keeps PaintPage's
        // division by it away from zero.
        const int rowHeight = views.lvResults->visualRect(views.Model().index(0, 0)).height();
        TPlainPainter plain(*views.lvResults->header(), std::max(1, rowHeight), viewport.size(), colors);
        const TStopwatch plainFill;
        plain.PaintPage(data.plain, 0);
        report.Add("fill", fillMs, plainFill.Ms());
        const TStopwatch plainScroll;
        // The plain side paints from the same first rows that the scroll loop above moved to.
        for (int i = 1; i <= kScrollPages; ++i) {
            plain.PaintPage(data.plain,
                            static_cast<int>(static_cast<qint64>(i) * (kEntries - 1) / kScrollPages));
        }
        report.Add("scroll", scrollMs, plainScroll.Ms());
    }
    report.Report(state);
    state.counters["pages"] = kScrollPages;
}

// The same keys the sort makes, made here beforehand; sorted with the same direction.
template <typename TKey>
double PlainStableSortMs(const std::vector<TKey>& aKeys, bool aAscending, std::vector<int>& aOrder) {
    std::vector<std::pair<TKey, int>> keyed;
    keyed.reserve(aKeys.size());
    for (std::size_t i = 0; i < aKeys.size(); ++i) {
        keyed.emplace_back(aKeys[i], static_cast<int>(i));
    }
    const TStopwatch sort;
    if (aAscending) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return b.first < a.first; });
    }
    const double ms = sort.Ms();
    aOrder.clear();
    for (const auto& [key, index] : keyed) {
        aOrder.push_back(index);
    }
    return ms;
}

// Builds the keys per column. Any column other than date and price falls to the string branch,
// which uses category for everything that is neither caption nor location.
double PlainSortMs(int aColumn, bool aAscending, std::vector<int>& aOrder) {
    const TData& data = Data();
    switch (aColumn) {
    case rcDate: {
        // Tuples compare field by field: first the new flag (false sorts before true when
        // ascending), then the date key (0 when there is none), then the id (non-positive ids
        // become 0).
        std::vector<std::tuple<bool, double, qint64>> keys;
        for (const IEntryPtr& entry : data.entries) {
            const qint64 id = entry->GetCraigsID();
            keys.emplace_back(entry->GetNew(), DateSortKey(*entry, kToday).value_or(0), id > 0 ? id : 0);
        }
        return PlainStableSortMs(keys, aAscending, aOrder);
    }
    case rcPrice: {
        std::vector<double> keys;
        for (const TPlainRow& row : data.plain) {
            keys.push_back(row.price);
        }
        return PlainStableSortMs(keys, aAscending, aOrder);
    }
    default: {
        std::vector<QString> keys;
        for (const TPlainRow& row : data.plain) {
            keys.push_back(aColumn == rcCaption    ? row.name
                           : aColumn == rcLocation ? row.location
                                                   : row.category);
        }
        return PlainStableSortMs(keys, aAscending, aOrder);
    }
    }
}

// range(0) is the column and range(1) the direction, where nonzero means ascending.
void BM_ResultsSortBy(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const bool ascending = state.range(1) != 0;
    const TData& data = Data();
    TRatioReport report;
    report.Define("sort", "plain std::stable_sort of the same keys, made beforehand, in the same direction");
    // The list's build (where the rows' date keys are made) is outside the sort; its time is shown.
    std::vector<double> showMs;
    for (auto _ : state) {
        const TStopwatch show;
        // The filter is re-run before each sort, and its time is kept apart in show_ms rather than
        // in the ratio.
        ShowAll(data);
        showMs.push_back(show.Ms());
        const TStopwatch sort;
        SortSearchResults(*data.search, column, {ascending, kToday});
        const double sortMs = sort.Ms();

        std::vector<int> order;
        report.Add("sort", sortMs, PlainSortMs(column, ascending, order));
        // Both sides must give the same order.
        const TFilter& filter = data.search->Filter();
        // The filter's lock is held while its results are read for the comparison.
        const TVLock lock(filter.CriticalSection());
        // Every 997th position is checked by pointer identity, which is 101 positions over 100,000
        // results, starting at 0.
        for (std::size_t i = 0; i < order.size(); i += 997) {
            if (filter.Results()[i] != data.entries[static_cast<std::size_t>(order[i])]) {
                state.SkipWithError("The sort and the plain sort disagree.");
                return;
            }
        }
    }
    const std::string label =
        ResultsColumn(column).Caption + std::string(ascending ? " ascending" : " descending");
    report.Report(state, label);
    // Reports the median time of re-running the filter across iterations.
    state.counters["show_ms"] = TRatioReport::Median(showMs);
    state.SetLabel(label);
}

} // namespace

BENCHMARK(BM_ResultsListFillAndScroll100k)->Unit(benchmark::kMillisecond)->Iterations(kBenchRepetitions);
// 5 columns times 2 directions gives 10 runs.
BENCHMARK(BM_ResultsSortBy)
    ->ArgsProduct({{rcDate, rcCaption, rcPrice, rcLocation, rcCategory}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

int main(int argc, char** argv) {
    // The offscreen platform is set before QApplication exists, so the widgets render without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The searches' date windows count from the bench's own day.
    SetClock(std::make_shared<TLocalTimeClock>(QDateTime(kToday, QTime(12, 0))));
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library does not recognize ends the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
