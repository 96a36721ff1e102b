/*
 * The timeline preview counts the campaign's results per calendar day, using only month and day,
 * and shows the counts as a bar chart, either embedded or in a window of its own. TimelineBars
 * turns the results into one bar per day, from the first day with a count to the last. ShowBars
 * loads those bars into a single bar set and a category axis and picks a whole-number tick step.
 * RefreshResults builds the bars while holding the search's lock and then the filter's lock, and
 * calls ShowBars only after releasing both. A left click zooms into a rectangle centred on the
 * click, the Zoom button zooms by kZoomFactor, and the Perspective box switches between shaded and
 * flat brushes.
 */
#include "fTimeline.h"

#include "uAdTextUtils.h"
#include "uFilter.h"
#include "uSearch.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <array>
#include <cmath>

namespace {

const QColor kBarColor(140, 181, 225);
const QColor kSkyBlue(166, 202, 240);

// A magnifying glass whose lens centre is the hot spot (7,7).
QCursor ZoomCursor() {
    // The pixmap is transparent. Each shape is drawn twice, a wide white stroke under a narrow
    // black one, so the cursor stays visible on both light and dark areas.
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawEllipse(QPointF(7.5, 7.5), 5, 5);
    painter.drawLine(QPointF(11.5, 11.5), QPointF(17.5, 17.5));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(QPointF(7.5, 7.5), 5, 5);
    painter.drawLine(QPointF(11.5, 11.5), QPointF(17.5, 17.5));
    painter.end();
    return QCursor(picture, 7, 7);
}

} // namespace

std::vector<TTimelineBar> TimelineBars(const std::deque<IEntryPtr>& aResults) {
    // The array is 13 by 32, so a month of 1 to 12 and a day of 1 to 31 index it directly. Row 0
    // and column 0 are never filled.
    std::array<std::array<int, 32>, 13> counts{};
    for (const IEntryPtr& entry : aResults) {
        if (!entry || entry->GetDate().isEmpty()) {
            continue;
        }
        const int month = entry->GetMonth();
        const int day = entry->GetDay();
        // Entries outside these ranges are dropped, so counts is never indexed out of bounds.
        if (month < 1 || month > 12 || day < 1 || day > 31) {
            continue;
        }
        ++counts[month][day];
    }
    // The last day with a count, scanning back from December 31.
    int lastMonth = 0;
    int lastDay = 0;
    // Checking lastMonth in the condition ends the outer loop once the inner loop's break has
    // found a day.
    for (int month = 12; month >= 1 && lastMonth == 0; --month) {
        for (int day = 31; day >= 1; --day) {
            if (counts[month][day] > 0) {
                lastMonth = month;
                lastDay = day;
                break;
            }
        }
    }
    std::vector<TTimelineBar> bars;
    // With no dated results at all, no bars are returned.
    if (lastMonth == 0) {
        return bars;
    }
    bool started = false;
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= 31; ++day) {
            // Month and day pairs that DateExists rejects never get a bar, not even an empty one.
            if (!DateExists(month, day)) {
                continue;
            }
            // Once the first day with a count is reached, every later day gets a bar, including
            // days with zero results. For example, results on the 2nd and 5th of March give four
            // bars numbered 1 to 4, with the middle two at 0.
            started = started || counts[month][day] > 0;
            if (started) {
                bars.push_back({static_cast<int>(bars.size()) + 1, counts[month][day],
                                IntToCraigsMonth(month) + QLatin1Char('-') + QString::number(day)});
            }
            // The scan stops on the last day with a count, so no empty bars trail after it.
            if (month == lastMonth && day == lastDay) {
                return bars;
            }
        }
    }
    return bars;
}

void TTimelineChartView::mousePressEvent(QMouseEvent* aEvent) {
    // A left click is consumed only when a click handler is set. Every other press keeps
    // QChartView's default handling.
    if (aEvent->button() == Qt::LeftButton && OnClick) {
        OnClick(aEvent->position());
        aEvent->accept();
        return;
    }
    QChartView::mousePressEvent(aEvent);
}

TformTimeline::TformTimeline(QWidget* aParent)
    : QDialog(aParent)
    , fZoomCursor(ZoomCursor())
    , fOwner(aParent) {
    setObjectName(QStringLiteral("formTimeline"));
    setWindowTitle(QStringLiteral("Timeline preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* chart = new QChart();
    chart->setTitle(QStringLiteral("Results vs Time"));
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->legend()->hide();
    fSeries = new QBarSeries(chart);
    fResultsSet = new QBarSet(QStringLiteral("Results"));
    fResultsSet->setColor(kBarColor);
    fResultsSet->setBorderColor(kBarColor.darker(140));
    fSeries->append(fResultsSet);
    fSeries->setLabelsVisible(false);
    chart->addSeries(fSeries);
    fAxisX = new QBarCategoryAxis(chart);
    fAxisY = new QValueAxis(chart);
    fAxisY->setLabelFormat(QStringLiteral("%d"));
    // A placeholder range of 0 to 1, until the first ShowBars sets the real one.
    fAxisY->setRange(0, 1);
    chart->addAxis(fAxisX, Qt::AlignBottom);
    chart->addAxis(fAxisY, Qt::AlignLeft);
    fSeries->attachAxis(fAxisX);
    fSeries->attachAxis(fAxisY);

    chartTimeline = new TTimelineChartView(chart, this);
    chartTimeline->setObjectName(QStringLiteral("chartTimeline"));
    chartTimeline->setRenderHint(QPainter::Antialiasing);
    chartTimeline->setCursor(fZoomCursor);
    chartTimeline->OnClick = [this](const QPointF& aPos) { ZoomAt(aPos); };
    layout->addWidget(chartTimeline, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(6, 0, 6, 4);
    cbPerspective = new QCheckBox(QStringLiteral("Perspective View"), this);
    cbPerspective->setObjectName(QStringLiteral("cbPerspective"));
    cbPerspective->setChecked(true);
    btnZoom = new QPushButton(QStringLiteral("Zoom"), this);
    btnZoom->setObjectName(QStringLiteral("btnZoom"));
    buttons->addWidget(cbPerspective);
    buttons->addStretch(1);
    buttons->addWidget(btnZoom);
    layout->addLayout(buttons);

    connect(cbPerspective, &QCheckBox::toggled, this, &TformTimeline::SetPerspective);
    connect(btnZoom, &QPushButton::clicked, this, [this] { Chart()->zoom(kZoomFactor); });
    // The box was checked before the connect, so toggled never fired. This call applies the
    // initial perspective look.
    SetPerspective(cbPerspective->isChecked());
}

TformTimeline::~TformTimeline() = default;

void TformTimeline::reject() {
    if (isWindow()) {
        QDialog::reject();
    }
}

QChart* TformTimeline::Chart() const {
    return chartTimeline->chart();
}

void TformTimeline::SetPerspective(bool aOn) {
    // Qt Charts draws in two dimensions: the perspective view is a shaded look of depth (lit bars,
    // a slanted background light and a shadow), the orthogonal one flat colours.
    QChart* chart = Chart();
    // In object-bounding mode, coordinates are fractions of the chart's rectangle. The gradient
    // runs diagonally with perspective on and top to bottom with it off.
    QLinearGradient background(QPointF(0, 0), aOn ? QPointF(1, 1) : QPointF(0, 1));
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, Qt::white);
    background.setColorAt(1, kSkyBlue);
    chart->setBackgroundBrush(background);
    chart->setDropShadowEnabled(aOn);
    if (aOn) {
        // A left-to-right gradient across each bar, from lighter through the base colour to
        // darker, gives the bars a lit side.
        QLinearGradient bar(0, 0, 1, 0);
        bar.setCoordinateMode(QGradient::ObjectBoundingMode);
        bar.setColorAt(0, kBarColor.lighter(125));
        bar.setColorAt(0.6, kBarColor);
        bar.setColorAt(1, kBarColor.darker(135));
        fResultsSet->setBrush(bar);
        chart->setPlotAreaBackgroundVisible(true);
        QLinearGradient wall(0, 0, 0, 1);
        wall.setCoordinateMode(QGradient::ObjectBoundingMode);
        // An alpha of 90 keeps the plot-area wash translucent over the chart background.
        wall.setColorAt(0, QColor(255, 255, 255, 90));
        wall.setColorAt(1, QColor(120, 150, 200, 90));
        chart->setPlotAreaBackgroundBrush(wall);
    } else {
        fResultsSet->setBrush(kBarColor);
        chart->setPlotAreaBackgroundVisible(false);
    }
}

void TformTimeline::ShowBars(const std::vector<TTimelineBar>& aBars) {
    // When the bars are equal and still loaded in the set, nothing is rebuilt, so a timer refresh
    // with unchanged results leaves the chart alone.
    if (aBars == fBars && fResultsSet->count() == static_cast<int>(aBars.size())) {
        return;
    }
    fBars = aBars;
    // All old values are removed before the new ones are appended, so the set always holds exactly
    // fBars.
    fResultsSet->remove(0, fResultsSet->count());
    QStringList labels;
    int highest = 0;
    for (const TTimelineBar& bar : fBars) {
        fResultsSet->append(bar.Count);
        labels << bar.Label;
        highest = std::max(highest, bar.Count);
    }
    fAxisX->clear();
    fAxisX->append(labels);
    // A year of days leaves bars thinner than a pixel unless they fill their day.
    fSeries->setBarWidth(fBars.size() > 60 ? 1.0 : 0.6);
    // Whole numbers on the value axis, with some room above the highest bar.
    const int step = [highest] {
        // The step is the first of 1, 2, 5, 10, 20, 50 and so on for which highest divided by the
        // step (integer division) is at most 6. For example, a highest bar of 37 gives 37, 18, 7
        // and then 3, so the step is 10. A highest of 0 gives a step of 1.
        for (int base = 1;; base *= 10) {
            for (const int multiple : {1, 2, 5}) {
                if (highest / (base * multiple) <= 6) {
                    return base * multiple;
                }
            }
        }
    }();
    fAxisY->setTickType(QValueAxis::TicksDynamic);
    fAxisY->setTickAnchor(0);
    fAxisY->setTickInterval(step);
    // The top of the range is one step above the highest bar's multiple of the step. For example,
    // 37 with a step of 10 gives 0 to 40, and 40 gives 0 to 50.
    fAxisY->setRange(0, (highest / step + 1) * step);
}

int TformTimeline::RefreshResults(int) {
    if (!fSearch) {
        return kNoResultsInterval;
    }
    int count = 0;
    std::vector<TTimelineBar> bars;
    {
        // The search's lock comes before the filter's lock, the same order
        // TformMap::RefreshResults uses. Only the count and the bars are built inside the locks.
        const TVLock searchLock(fSearch->CriticalSection());
        const TVLock filterLock(fSearch->Filter().CriticalSection());
        const TFilter::TResults& results = fSearch->Filter().Results();
        count = static_cast<int>(results.size());
        bars = TimelineBars(results);
    }
    ShowBars(bars);
    // The number of results, or kNoResultsInterval when there are none.
    return count > 0 ? count : kNoResultsInterval;
}

void TformTimeline::ZoomAt(const QPointF& aPos) {
    QChart* chart = Chart();
    const QSizeF size = chart->size();
    // Each half-size is a quarter of the chart, so the rectangle is half the chart's width and
    // height and a click doubles the magnification. For example, a 600 by 400 chart zooms into 300
    // by 200 around the click.
    const double halfWidth = std::nearbyint(size.width() / 4);
    const double halfHeight = std::nearbyint(size.height() / 4);
    // The click arrives in view coordinates. Going through the scene converts it into the chart's
    // own coordinates, which zoomIn expects.
    const QPointF centre = chart->mapFromScene(chartTimeline->mapToScene(aPos.toPoint()));
    chart->zoomIn(QRectF(centre.x() - halfWidth, centre.y() - halfHeight, 2 * halfWidth, 2 * halfHeight));
}

bool TformTimeline::Execute(const std::shared_ptr<TSearch>& aSearch, QWidget* aParent) {
    if (isVisible()) {
        // When already shown, nothing changes and the search is not replaced.
        return false;
    }
    fSearch = aSearch;
    // Each Execute starts from the unzoomed chart.
    Chart()->zoomReset();
    if (aParent != nullptr) {
        setParent(aParent, Qt::Widget);
        if (aParent->layout() == nullptr) {
            auto* hostLayout = new QVBoxLayout(aParent);
            hostLayout->setContentsMargins(0, 0, 0, 0);
        }
        aParent->layout()->addWidget(this);
        show();
        // Embedded: the chart is filled at once and Execute returns without waiting.
        RefreshResults(0);
        return true;
    }
    // In window mode the dialog goes back under its owner as a dialog and runs modally. The result
    // is whether exec ended as Accepted.
    setParent(fOwner, Qt::Dialog);
    RefreshResults(0);
    return exec() == QDialog::Accepted;
}
