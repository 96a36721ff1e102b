// What the results-view tests share: entries made as an engine reports them, and a search whose
// visible list holds them, on a fixed clock.
#pragma once

#include "ManualClock.h"
#include "uEntry.h"
#include "uFilter.h"
#include "uSearch.h"
#include "uSearchServices.h"
#include "uSearchWindow.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& aText, std::ostream* aOut) {
    *aOut << '"' << aText.toStdString() << '"';
}

namespace resultstest {

// An ad as an engine reports it; the link's first number is its Craigslist id.
struct TAd {
    QString Title = QStringLiteral("Road bike");
    QString Date = QStringLiteral("Jan 5");
    double Price = 100;
    QString Link = QStringLiteral("http://newyork.craigslist.org/bik/5001.html");
    bool New = true;
    bool Visited = false;
    QString Location = QStringLiteral("Brooklyn");
    QString Category = QStringLiteral("bicycles");
    QDateTime LocalDateTime{};
    QString ImageUrl{};
};

inline IEntryPtr MakeEntry(const TAd& aAd, const std::shared_ptr<TSearch>& aSearch = nullptr) {
    TParsedEntry parsed;
    parsed.Name = aAd.Title;
    parsed.Date = aAd.Date;
    parsed.Price = aAd.Price;
    parsed.Link = aAd.Link;
    parsed.LocationString = aAd.Location;
    parsed.CategoryString = aAd.Category;
    parsed.LocalDateTime = aAd.LocalDateTime;
    parsed.ImageUrl = aAd.ImageUrl;
    parsed.HasImage = !aAd.ImageUrl.isEmpty();
    auto entry = std::make_shared<TEntry>(aSearch, parsed);
    entry->SetNew(aAd.New);
    entry->SetVisited(aAd.Visited);
    return entry;
}

// A search (no store, no engines) whose results are Entries, shown through its filter.
class TResultsWorld {
public:
    // aWindow receives the links the views open. The program's local time is noon of aToday while
    // the world lives; its monotonic time and waits stay real, as the preview's browser workers
    // wait on real pages.
    explicit TResultsWorld(QDate aToday = QDate(2026, 6, 15), ISearchWindow* aWindow = nullptr)
        : fToday(QDateTime(aToday, QTime(12, 0))) {
        auto services = std::make_shared<TSearchServices>();
        services->Window = aWindow;
        services->IsSessionLive = [live = Live] { return live->load(); };
        Search = TSearch::Create(services);
    }

    IEntryPtr Add(const TAd& aAd) {
        IEntryPtr entry = MakeEntry(aAd, Search);
        Entries.push_back(entry);
        return entry;
    }
    // Runs the filter over Entries, in their order.
    void Show() { Search->Filter().Execute(Entries); }
    // The titles of the visible list, in order.
    QStringList VisibleTitles() const {
        QStringList titles;
        const TVLock lock(Search->Filter().CriticalSection());
        for (const IEntryPtr& entry : Search->Filter().Results()) {
            titles << (entry ? entry->GetName() : QStringLiteral("<null>"));
        }
        return titles;
    }

private:
    // First, so it is put back last.
    TLocalTimeClockScope fToday;

public:
    // Whether the session counts as live (online, not disconnecting).
    std::shared_ptr<std::atomic<bool>> Live = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<TSearch> Search;
    std::vector<IEntryPtr> Entries;
};

} // namespace resultstest
