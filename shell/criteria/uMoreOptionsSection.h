// The "More Options" section of the criteria pane: the per-site options grid, or a note on how to
// get options while it is empty.
#pragma once

#include <QWidget>

class QLabel;
class TSearchOptionsGrid;

class TMoreOptionsSection : public QWidget {
public:
    TMoreOptionsSection();

    // The grid shows only with rows, the note only without.
    void UpdateControlStates();

    TSearchOptionsGrid* OptionsGrid() const { return fGrid; }
    QLabel* EmptyOptionsNote() const { return fLblNoOptions; }

private:
    TSearchOptionsGrid* fGrid = nullptr;
    QLabel* fLblNoOptions = nullptr;
};
