// The small controls every section of the criteria pane builds the same way: named tool buttons,
// check boxes, number boxes and date pickers.
#pragma once

#include <QString>

class QCheckBox;
class QDateTimeEdit;
class QSpinBox;
class QToolButton;
class QWidget;

QToolButton* MakeToolButton(const QString& aName, const QString& aText, const QString& aHint,
                            QWidget* aParent);
QCheckBox* MakeCheckBox(const QString& aName, const QString& aText, QWidget* aParent);
QSpinBox* MakeSpinBox(const QString& aName, int aMinimum, int aMaximum, QWidget* aParent);
QDateTimeEdit* MakeDatePicker(const QString& aName, QWidget* aParent);
