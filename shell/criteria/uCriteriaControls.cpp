#include "uCriteriaControls.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QSpinBox>
#include <QToolButton>

QToolButton* MakeToolButton(const QString& aName, const QString& aText, const QString& aHint,
                            QWidget* aParent) {
    auto* button = new QToolButton(aParent);
    button->setObjectName(aName);
    button->setText(aText);
    button->setToolTip(aHint);
    button->setAutoRaise(false);
    return button;
}

QCheckBox* MakeCheckBox(const QString& aName, const QString& aText, QWidget* aParent) {
    auto* box = new QCheckBox(aText, aParent);
    box->setObjectName(aName);
    return box;
}

QSpinBox* MakeSpinBox(const QString& aName, int aMinimum, int aMaximum, QWidget* aParent) {
    auto* box = new QSpinBox(aParent);
    box->setObjectName(aName);
    box->setRange(aMinimum, aMaximum);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return box;
}

QDateTimeEdit* MakeDatePicker(const QString& aName, QWidget* aParent) {
    auto* picker = new QDateTimeEdit(QDateTime::currentDateTime(), aParent);
    picker->setObjectName(aName);
    picker->setCalendarPopup(true);
    // The date is what the user picks; the time of day it holds goes along unseen.
    picker->setDisplayFormat(QStringLiteral("M/d/yyyy"));
    // Narrower than its text would like, so the pane keeps its width.
    picker->setMinimumWidth(110);
    picker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return picker;
}
