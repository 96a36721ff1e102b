// The "Misc" section of the criteria pane: the date window (from/to dates, the last days, posts of
// an exact age), the number of pages and the identical-titles flag.
#pragma once

#include <QWidget>

class QCheckBox;
class QDateTimeEdit;
class QSpinBox;
class TCriteriaPanels;
class TSearch;

class TMiscSection : public QWidget {
public:
    explicit TMiscSection(TCriteriaPanels& aPane);

    void Fill(TSearch& aSearch);
    // Copies the section into aSearch (its lock held by the caller).
    void Store(TSearch& aSearch) const;
    // The date pickers and number boxes enabled exactly when their boxes are ticked.
    void UpdateControlStates();

    QCheckBox* FromDateBox() const { return fCbFromDate; }
    QCheckBox* ToDateBox() const { return fCbToDate; }
    QDateTimeEdit* FromDatePicker() const { return fDtFrom; }
    QDateTimeEdit* ToDatePicker() const { return fDtTo; }
    QCheckBox* LastDaysBox() const { return fCbLastDays; }
    QSpinBox* LastDaysEdit() const { return fSeLastDays; }
    QCheckBox* DaysOldBox() const { return fCbDaysOld; }
    QSpinBox* DaysOldEdit() const { return fSeDaysOld; }
    QSpinBox* PagesEdit() const { return fSePages; }
    QCheckBox* OmitIdenticalTitlesBox() const { return fCbOmitIdentical; }

private:
    void PagesValueChanged(int aValue);
    void PagesEditingFinished();
    void FromDateTicked(bool aChecked);
    void ToDateTicked(bool aChecked);
    void LastDaysTicked(bool aChecked);
    void DaysOldTicked(bool aChecked);
    void FromDateChanged();
    void ToDateChanged();

    TCriteriaPanels& fPane;
    QCheckBox* fCbFromDate = nullptr;
    QDateTimeEdit* fDtFrom = nullptr;
    QCheckBox* fCbToDate = nullptr;
    QDateTimeEdit* fDtTo = nullptr;
    QCheckBox* fCbLastDays = nullptr;
    QSpinBox* fSeLastDays = nullptr;
    QCheckBox* fCbDaysOld = nullptr;
    QSpinBox* fSeDaysOld = nullptr;
    QSpinBox* fSePages = nullptr;
    // The last accepted page count: what the search gets, and what a wrong typed count goes back to.
    int fPagesPosition = 2;
    QCheckBox* fCbOmitIdentical = nullptr;
};
