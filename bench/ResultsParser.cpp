// Whether parsing a result page stays linear in its size: the Craigslist results parser over a page of
// 100 rows and one of 2,000 rows (about 1.3 MB), the cost per row of each, beside a plain
// QRegularExpression walk of the same rows that keeps each row's text. The growth ratio (cost per
// row at 2,000 over that at 100) is the figure; the goal is at most 1.5.
#include "uCraigslistParser.h"

#include "BenchSupport.h"
#include <QRegularExpression>
#include <benchmark/benchmark.h>

namespace {

// One row as the result pages carry it, with its own id; about 650 characters like the real ones.
QString Row(int aIndex) {
    return QStringLiteral(
               "<p class=\"row\" data-pid=\"%1\" data-latitude=\"40.678200\" data-longitude=\"-73.944200\"> "
               "<a href=\"/brk/apa/%1.html\" class=\"i\" data-ids=\"1:00a0a_kitchen%1,1:00b0b_bedroom\"></a> "
               "<span class=\"txt\"> <span class=\"pl\"> <time datetime=\"2014-01-05 14:03\" title=\"Sun 05 "
               "Jan 02:03:54 PM\">Jan  5</time> <a href=\"/brk/apa/%1.html\" data-id=\"%1\" "
               "class=\"hdrlnk\">Sunny <b>studio</b> &amp; terrace number %1</a> </span> <span class=\"l2\"> "
               "<span class=\"price\">&#x0024;1,850.50</span> / 1br - <span class=\"pnr\"> <small> (Park "
               "Slope &amp; Gowanus)</small> <span class=\"px\"> <span class=\"p\"> pic</span></span></span> "
               "<a class=\"gc\" href=\"/apa/\" data-cat=\"apa\">apts by owner</a> </span> </span> </p>\n")
        .arg(aIndex);
}

QString Page(int aRows) {
    QString page =
        QStringLiteral("<!DOCTYPE html><html><head><title>brooklyn apts</title></head><body>"
                       "<div class=\"toc_legend\"><span class=\"range\"><span class=\"rangeFrom\">1</span> - "
                       "<span class=\"rangeTo\">%1</span></span></div><div class=\"content\">\n")
            .arg(aRows);
    for (int i = 0; i < aRows; ++i) {
        page += Row(5000 + i);
    }
    page += QStringLiteral("</div><footer><p>about</p></footer></body></html>\n");
    return page;
}

// The parser's milliseconds for aPage, aRepeat times; every row must be reported.
double ParserMs(TCraigSiteResultsParser& aParser, const QString& aPage, int aRows, int aRepeat, bool& aOk) {
    const TStopwatch watch;
    for (int i = 0; i < aRepeat; ++i) {
        aParser.SetHTML(aPage);
        aParser.ResetCounters();
        aOk = aParser.Parse() == aRows && aOk;
    }
    return watch.Ms();
}

// The plain walk: every row matched by the parser's row pattern and its text kept.
double PlainMs(const QString& aPage, int aRows, int aRepeat, bool& aOk) {
    static const QRegularExpression row(
        QStringLiteral("<p\\s+class=\"[^\"]*\\s?row\\s?[^\"]*\"[^>]*?>(.*?)</p>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const TStopwatch watch;
    for (int i = 0; i < aRepeat; ++i) {
        QStringList rows;
        for (auto it = row.globalMatch(aPage); it.hasNext();) {
            rows << it.next().captured(1);
        }
        aOk = rows.size() == aRows && aOk;
        benchmark::DoNotOptimize(rows);
    }
    return watch.Ms();
}

void BM_ResultsParserGrowth(benchmark::State& aState) {
    constexpr int kSmall = 100;
    constexpr int kLarge = 2000;
    // The small page is parsed as often as it takes to cover as many rows as the large one.
    constexpr int kSmallRepeat = kLarge / kSmall;
    const QString small = Page(kSmall);
    const QString large = Page(kLarge);
    TCraigSiteResultsParser parser;
    parser.SetURL(QStringLiteral("http://newyork.craigslist.org/search/brk/apa"));
    parser.SetOnResultParsed([](const QString&, const QString&, const QString&, double, bool,
                                const QDateTime&, const QString&, const QString&, const QString&,
                                const QString&, const IEntryPropertiesPtr&) { return pprAdded; });
    TRatioReport report;
    report.Define("growth", "the same parser over the same rows as 20 pages of 100 rows (cost per row)");
    report.Define("plain_growth", "(a guide) the plain walk over 20 pages of 100 rows");
    report.Define("parser_vs_plain_2000", "(a guide) plain QRegularExpression walk keeping each row's text");
    bool ok = true;
    for (auto _ : aState) {
        const double a = ParserMs(parser, small, kSmall, kSmallRepeat, ok);
        const double b = ParserMs(parser, large, kLarge, 1, ok);
        const double c = PlainMs(small, kSmall, kSmallRepeat, ok);
        const double d = PlainMs(large, kLarge, 1, ok);
        aState.SetIterationTime((a + b) / 1000.0);
        report.Add("growth", b, a);
        report.Add("plain_growth", d, c);
        report.Add("parser_vs_plain_2000", b, d);
    }
    if (!ok) {
        aState.SkipWithError("Not every row was reported.");
        return;
    }
    aState.counters["page_2000_kb"] = double(large.size() * 2) / 1024.0;
    report.Report(aState);
}

BENCHMARK(BM_ResultsParserGrowth)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kBenchRepetitions);

} // namespace

BENCHMARK_MAIN();
