/*
 * Runs the "Misc" criteria section: a date-window group with four tick boxes, each enabling its
 * own picker or number box, plus a page-count box and an identical-titles box. Fill copies a
 * TSearch into the widgets and Store copies them back, so the two must read the same encodings: a
 * null date or a days-old count of 0 means unticked. The tick handlers keep the date modes apart.
 * Ticking last days or exact age clears every other box, and ticking a date clears those two.
 * Every change handler skips its checks while fPane.SearchChanging() is true.
 */
#include "uMiscSection.h"

#include "uCriteriaControls.h"
#include "uCriteriaPanels.h"
#include "uSearch.h"
#include "uUiHooks.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Shown by PagesEditingFinished when a typed count leaves 1..25; the same bounds guard
// fPagesPosition in Fill and PagesValueChanged.
const QString kPagesError = QStringLiteral("The page count must be between 1 and 25.");
const QString kFromAfterTo =
    QStringLiteral("The \"From Date\" value can not be after the \"To Date\" value. Please fix it.");
const QString kFromInFuture =
    QStringLiteral("The \"From Date\" value can not be in the future. Please fix it.");
const QString kToBeforeFrom =
    QStringLiteral("The \"To Date\" value can not be before the \"From Date\" value. Please fix it.");

// Local calendar date; the date checks compare dates only, so the time of day never makes From and
// To conflict.
QDate Today() {
    return QDate::currentDate();
}

} // namespace

TMiscSection::TMiscSection(TCriteriaPanels& aPane)
    : fPane(aPane) {
    setObjectName(QStringLiteral("cpMiscBody"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* dates = new QGroupBox(QStringLiteral("Search within a date range"), this);
    dates->setObjectName(QStringLiteral("gbDateRange"));
    auto* grid = new QGridLayout(dates);
    fCbFromDate = MakeCheckBox(QStringLiteral("cbFromDate"), QStringLiteral("From date"), dates);
    fDtFrom = MakeDatePicker(QStringLiteral("dtFrom"), dates);
    fCbToDate = MakeCheckBox(QStringLiteral("cbToDate"), QStringLiteral("To date"), dates);
    fDtTo = MakeDatePicker(QStringLiteral("dtTo"), dates);
    grid->addWidget(fCbFromDate, 0, 0);
    grid->addWidget(fDtFrom, 0, 1, 1, 2);
    grid->addWidget(fCbToDate, 1, 0);
    grid->addWidget(fDtTo, 1, 1, 1, 2);
    // Each call makes a new label because one widget can sit in only one grid cell; it is used for
    // both separators between the three date modes.
    auto orLabel = [dates] {
        auto* label = new QLabel(QStringLiteral("- OR -"), dates);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #666;"));
        return label;
    };
    grid->addWidget(orLabel(), 2, 0, 1, 3);
    fCbLastDays = MakeCheckBox(QStringLiteral("cbLastDays"), QStringLiteral("Search within the last"), dates);
    fSeLastDays = MakeSpinBox(QStringLiteral("edtLastDays"), 1, 9999, dates);
    grid->addWidget(fCbLastDays, 3, 0);
    grid->addWidget(fSeLastDays, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("day(s)"), dates), 3, 2);
    grid->addWidget(orLabel(), 4, 0, 1, 3);
    fCbDaysOld = MakeCheckBox(QStringLiteral("cbDaysOld"), QStringLiteral("Only posts exactly"), dates);
    fSeDaysOld = MakeSpinBox(QStringLiteral("edtDaysOld"), 1, 9999, dates);
    grid->addWidget(fCbDaysOld, 5, 0);
    grid->addWidget(fSeDaysOld, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("day(s) old"), dates), 5, 2);
    grid->setColumnStretch(2, 1);
    layout->addWidget(dates);
    // Ticks go through the handlers that clear competing boxes; picker changes run the range
    // checks.
    connect(fCbFromDate, &QCheckBox::toggled, this, [this](bool aOn) { FromDateTicked(aOn); });
    connect(fCbToDate, &QCheckBox::toggled, this, [this](bool aOn) { ToDateTicked(aOn); });
    connect(fCbLastDays, &QCheckBox::toggled, this, [this](bool aOn) { LastDaysTicked(aOn); });
    connect(fCbDaysOld, &QCheckBox::toggled, this, [this](bool aOn) { DaysOldTicked(aOn); });
    connect(fDtFrom, &QDateTimeEdit::dateTimeChanged, this, [this] { FromDateChanged(); });
    connect(fDtTo, &QDateTimeEdit::dateTimeChanged, this, [this] { ToDateChanged(); });

    auto* pages = new QHBoxLayout;
    pages->addWidget(new QLabel(QStringLiteral("Gather results from the first"), this));
    // A wider range than the rule, so a count out of range reaches the check and its message.
    fSePages = MakeSpinBox(QStringLiteral("edtPages"), 0, 999, this);
    // Starts at fPagesPosition's default of 2 until Fill loads a search.
    fSePages->setValue(fPagesPosition);
    // A step of the arrows is the search's page count at once (a search started right after it
    // runs with it); typed digits count when the typing ends, where a wrong count is refused.
    fSePages->setKeyboardTracking(false);
    connect(fSePages, &QSpinBox::valueChanged, this, [this](int aValue) { PagesValueChanged(aValue); });
    connect(fSePages, &QSpinBox::editingFinished, this, [this] { PagesEditingFinished(); });
    pages->addWidget(fSePages);
    pages->addWidget(new QLabel(QStringLiteral("page(s)"), this));
    pages->addStretch(1);
    layout->addLayout(pages);
    fCbOmitIdentical = MakeCheckBox(QStringLiteral("cbOmitIdenticalTitles"),
                                    QStringLiteral("Omit results with identical titles"), this);
    layout->addWidget(fCbOmitIdentical);
}

void TMiscSection::Fill(TSearch& aSearch) {
    const QDateTime from = aSearch.DateFrom();
    const QDateTime to = aSearch.DateTo();
    // Order matters here: each setChecked fires its tick handler, so a later box clears an earlier
    // one. A search with both a from date and last days ends with only last days ticked.
    fCbFromDate->setChecked(from.isValid());
    // An unset date leaves the box unticked and the disabled picker at the current time.
    fDtFrom->setDateTime(from.isValid() ? from : QDateTime::currentDateTime());
    fCbToDate->setChecked(to.isValid());
    fDtTo->setDateTime(to.isValid() ? to : QDateTime::currentDateTime());
    fCbLastDays->setChecked(aSearch.DoSearchLastDays());
    fSeLastDays->setValue(aSearch.NumberOfLastDaysToSearch());
    fCbDaysOld->setChecked(aSearch.NumberOfDaysOldToSearch() > 0);
    // 0 means no exact-age filter; the box gets at least 1 because its minimum is 1.
    fSeDaysOld->setValue(qMax(1, aSearch.NumberOfDaysOldToSearch()));
    // The stored count is clamped while the box shows the raw value. A stored 40 shows 40, but
    // Store writes 25 back.
    fPagesPosition = qBound(1, aSearch.PagesCount(), 25);
    fSePages->setValue(aSearch.PagesCount());
    fCbOmitIdentical->setChecked(aSearch.OmitResultsWithIdenticalTitles());
}

void TMiscSection::Store(TSearch& aSearch) const {
    // An unticked date is stored as a null QDateTime, which Fill reads back as unticked through
    // isValid().
    aSearch.SetDateFrom(fCbFromDate->isChecked() ? fDtFrom->dateTime() : QDateTime());
    aSearch.SetDateTo(fCbToDate->isChecked() ? fDtTo->dateTime() : QDateTime());
    aSearch.SetDoSearchLastDays(fCbLastDays->isChecked());
    // The last-days number is kept even while its box is unticked, unlike the days-old count,
    // which becomes 0.
    aSearch.SetNumberOfLastDaysToSearch(fSeLastDays->value());
    aSearch.SetNumberOfDaysOldToSearch(fCbDaysOld->isChecked() ? fSeDaysOld->value() : 0);
    // Writes the last accepted count, not the box's value, so an unfinished or refused typed count
    // never reaches the search.
    aSearch.SetPagesCount(fPagesPosition);
    aSearch.SetOmitResultsWithIdenticalTitles(fCbOmitIdentical->isChecked());
}

void TMiscSection::UpdateControlStates() {
    fDtFrom->setEnabled(fCbFromDate->isChecked());
    fDtTo->setEnabled(fCbToDate->isChecked());
    fSeLastDays->setEnabled(fCbLastDays->isChecked());
    fSeDaysOld->setEnabled(fCbDaysOld->isChecked());
}

void TMiscSection::PagesValueChanged(int aValue) {
    // Arrow steps inside 1..25 are taken at once; values outside are left for PagesEditingFinished
    // to refuse.
    if (!fPane.SearchChanging() && aValue >= 1 && aValue <= 25) {
        fPagesPosition = aValue;
    }
}

void TMiscSection::PagesEditingFinished() {
    if (fPane.SearchChanging()) {
        return;
    }
    const int value = fSePages->value();
    // Example: typing 30 puts the box back to the last accepted count, say 2, and shows the error.
    // The setValue re-enters PagesValueChanged with an in-range value, which only stores that same
    // count.
    if (value < 1 || value > 25) {
        fSePages->setValue(fPagesPosition);
        UiHooks().ShowError(kPagesError);
        return;
    }
    fPagesPosition = value;
}

void TMiscSection::FromDateTicked(bool aChecked) {
    if (aChecked) {
        // Ticking a date leaves the other date box alone but clears both day-based modes.
        fCbLastDays->setChecked(false);
        fCbDaysOld->setChecked(false);
        if (!fPane.SearchChanging()) {
            // Blocked so FromDateChanged does not re-check this value and warn about it. Example:
            // with To ticked at three days ago, From starts at To's date-time, which keeps From <=
            // To; otherwise From starts now.
            const QSignalBlocker quiet(fDtFrom);
            fDtFrom->setDateTime(fCbToDate->isChecked() && fDtTo->date() < Today()
                                     ? fDtTo->dateTime()
                                     : QDateTime::currentDateTime());
        }
    }
    fPane.UpdateControlStates();
}

void TMiscSection::ToDateTicked(bool aChecked) {
    if (aChecked) {
        fCbLastDays->setChecked(false);
        fCbDaysOld->setChecked(false);
        if (!fPane.SearchChanging()) {
            const QSignalBlocker quiet(fDtTo);
            // Mirror of FromDateTicked: a From date in the future pulls To up to it. Otherwise To
            // starts now, which is never before a From date of today or earlier.
            fDtTo->setDateTime(fCbFromDate->isChecked() && fDtFrom->date() > Today()
                                   ? fDtFrom->dateTime()
                                   : QDateTime::currentDateTime());
        }
    }
    fPane.UpdateControlStates();
}

void TMiscSection::LastDaysTicked(bool aChecked) {
    if (aChecked) {
        // Last days excludes every other date mode, including both ends of the range.
        fCbFromDate->setChecked(false);
        fCbToDate->setChecked(false);
        fCbDaysOld->setChecked(false);
    }
    fPane.UpdateControlStates();
}

void TMiscSection::DaysOldTicked(bool aChecked) {
    if (aChecked) {
        fCbFromDate->setChecked(false);
        fCbToDate->setChecked(false);
        fCbLastDays->setChecked(false);
    }
    fPane.UpdateControlStates();
}

void TMiscSection::FromDateChanged() {
    // Unticked pickers are not checked, since Store ignores their values.
    if (fPane.SearchChanging() || !fCbFromDate->isChecked()) {
        return;
    }
    const QDate from = fDtFrom->date();
    // The order check comes before the future check: a From after To is set back to To even when
    // it also lies in the future. Each correction is signal-blocked so it does not re-enter this
    // handler.
    if (fCbToDate->isChecked() && from > fDtTo->date()) {
        {
            const QSignalBlocker quiet(fDtFrom);
            fDtFrom->setDateTime(fDtTo->dateTime());
        }
        UiHooks().ShowWarning(kFromAfterTo);
    } else if (from > Today()) {
        {
            const QSignalBlocker quiet(fDtFrom);
            fDtFrom->setDateTime(QDateTime::currentDateTime());
        }
        UiHooks().ShowWarning(kFromInFuture);
    }
}

void TMiscSection::ToDateChanged() {
    // Only a complete range is checked; To alone may take any date, including a future one.
    if (fPane.SearchChanging() || !fCbToDate->isChecked() || !fCbFromDate->isChecked()) {
        return;
    }
    if (fDtTo->date() < fDtFrom->date()) {
        {
            const QSignalBlocker quiet(fDtTo);
            fDtTo->setDateTime(fDtFrom->dateTime());
        }
        UiHooks().ShowWarning(kToBeforeFrom);
    }
}
