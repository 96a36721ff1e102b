// "Timeline preview": a bar chart of the current campaign's visible results per calendar day, from
// the first day with results to the last (the year is not considered), embedded in a tab of the
// main window's preview or shown as a window of its own.
#pragma once

#include "uEntry.h"

#include <QChartView>
#include <QDialog>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QCheckBox;
class QChart;
class QPushButton;
class QValueAxis;
class TSearch;

struct TTimelineBar {
    int X = 0; // 1, 2, 3 ... in calendar order
    int Count = 0;
    QString Label; // "Mar-3"
    bool operator==(const TTimelineBar&) const = default;
};

// One bar for every existing day from the first day with a result to the last one, counted by the
// entries' month and day; entries without a date text, or with a month or day out of range, are
// passed over.
std::vector<TTimelineBar> TimelineBars(const std::deque<IEntryPtr>& aResults);

// The chart view: a click on the background or on a bar zooms into the rectangle centred on it.
class TTimelineChartView : public QChartView {
    Q_OBJECT
public:
    using QChartView::QChartView;
    std::function<void(const QPointF& aPos)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* aEvent) override;
};

class TformTimeline : public QDialog {
    Q_OBJECT
public:
    static constexpr int kNoResultsInterval = 1000;
    static constexpr double kZoomFactor = 1.5;

    explicit TformTimeline(QWidget* aParent = nullptr);
    ~TformTimeline() override;

    // As the map window's: false when already shown; embedded in aParent without waiting, or
    // modal on its own. The chart starts unzoomed.
    bool Execute(const std::shared_ptr<TSearch>& aSearch, QWidget* aParent);
    // The campaign's visible results into the chart: their number, or 1000 when there are none or
    // no campaign is set. aLevel is not used.
    int RefreshResults(int aLevel);
    // Fills the chart with these bars (kept as they are when they did not change).
    void ShowBars(const std::vector<TTimelineBar>& aBars);
    // Zooms into the rectangle centred on aPos (chart coordinates) whose half-width and half-height
    // are a quarter of the chart's.
    void ZoomAt(const QPointF& aPos);
    void SetPerspective(bool aOn);

    // Escape ends only the window of its own; inside a tab the chart stays.
    void reject() override;

    const std::vector<TTimelineBar>& Bars() const { return fBars; }
    QChart* Chart() const;

    TTimelineChartView* chartTimeline = nullptr;
    QBarSeries* fSeries = nullptr;
    QBarSet* fResultsSet = nullptr;
    QBarCategoryAxis* fAxisX = nullptr;
    QValueAxis* fAxisY = nullptr;
    QCheckBox* cbPerspective = nullptr;
    QPushButton* btnZoom = nullptr;
    QCursor fZoomCursor;

private:
    std::shared_ptr<TSearch> fSearch;
    std::vector<TTimelineBar> fBars;
    QWidget* fOwner = nullptr;
};
