// The "Visible columns" dialog: one check box per column of the results list ("Caption" always
// on); the choice is kept in the visible-columns setting, a name=value list keyed by the boxes'
// names.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

class QCheckBox;
class QPushButton;

class TformVisibleColumns : public QDialog {
    Q_OBJECT
public:
    explicit TformVisibleColumns(QWidget* aParent = nullptr);

    // Shows the dialog modally over aVisibleColumns (the setting's lines) and writes the choice back
    // when it closes: every box's key is removed, then set to "true" when the box is ticked.
    void Execute(QStringList& aVisibleColumns);
    // The two halves of Execute, for the modal loop's sake and for tests.
    void FillFrom(const QStringList& aVisibleColumns);
    void WriteTo(QStringList& aVisibleColumns) const;

    // In the order of the columns: cbImage, cbDate, cbCaption, cbPrice, ... cbStockNumber.
    const std::vector<QCheckBox*>& CheckBoxes() const { return fCheckBoxes; }
    QCheckBox* CheckBox(const QString& aName) const;
    QPushButton* btnClose = nullptr;

private:
    std::vector<QCheckBox*> fCheckBoxes;
};
