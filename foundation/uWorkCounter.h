// Work done in a loop over a text (characters gone through), counted with an addition per turn and
// reported in batches to whoever may stop it: a report may raise to end the loop on the way.
#pragma once

#include <QtGlobal>
#include <functional>
#include <utility>

class TWorkCounter {
public:
    // aReport (when given) hears the units counted, a few thousand at a time.
    explicit TWorkCounter(std::function<void(qint64)> aReport)
        : fReport(std::move(aReport)) {}
    void Step(qint64 aUnits = 1) {
        fPending += aUnits;
        if (fPending >= kBatch) {
            Flush();
        }
    }
    // Reports what was counted and not yet reported.
    void Flush() {
        const qint64 units = std::exchange(fPending, 0);
        if (fReport && units > 0) {
            fReport(units);
        }
    }

private:
    static constexpr qint64 kBatch = 4096;
    std::function<void(qint64)> fReport;
    qint64 fPending = 0;
};
