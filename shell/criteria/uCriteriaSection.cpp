/*
 * Builds one collapsible section: a checkable header button stacked over a body widget, with no
 * margins or spacing, and the body reparented into the section. The header's toggled signal drives
 * SetExpanded, which swaps the arrow, shows or hides the body and emits Expanded or Collapsed. A
 * call to SetExpanded from code goes through the header as well, so the button's checked state and
 * fExpanded stay in step.
 */
#include "uCriteriaSection.h"

#include <QToolButton>
#include <QVBoxLayout>

TCriteriaSection::TCriteriaSection(const QString& aCaption, QWidget* aBody, QWidget* aParent)
    : QWidget(aParent)
    , fHeader(new QToolButton(this))
    , fBody(aBody) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fHeader->setObjectName(QStringLiteral("sectionHeader"));
    fHeader->setText(aCaption);
    fHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fHeader->setArrowType(Qt::DownArrow);
    fHeader->setCheckable(true);
    // The header starts checked to match fExpanded's initial true, so the first collapse is seen
    // as a real change.
    fHeader->setChecked(true);
    fHeader->setAutoRaise(false);
    fHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One line of the header's own font plus 10 px, leaving room for the padding and border in the
    // style sheet.
    fHeader->setMinimumHeight(fHeader->fontMetrics().height() + 10);
    QFont bold = fHeader->font();
    bold.setBold(true);
    fHeader->setFont(bold);
    // A flat bar with a soft gradient, like the category panels of classic desktop programs.
    fHeader->setStyleSheet(QStringLiteral(
        "QToolButton#sectionHeader { text-align: left; padding: 3px 6px; border: 1px solid #9fb4cc;"
        " border-radius: 2px; color: #1e3957;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fc, stop:1 #d7e3f0); }"
        "QToolButton#sectionHeader:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #fbfdff, stop:1 #e3edf7); }"));
    layout->addWidget(fHeader);
    fBody->setParent(this);
    layout->addWidget(fBody);
    connect(fHeader, &QToolButton::toggled, this, [this](bool aChecked) { SetExpanded(aChecked); });
}

void TCriteriaSection::SetExpanded(bool aExpanded) {
    // A call from code syncs the header first; setChecked emits toggled, which re-enters with
    // matching states and does the work once.
    if (fHeader->isChecked() != aExpanded) {
        fHeader->setChecked(aExpanded); // comes back here through toggled
        return;
    }
    // Both states already agree, e.g. SetExpanded(true) on a new section: nothing changes and no
    // signal is sent.
    if (fExpanded == aExpanded) {
        return;
    }
    fExpanded = aExpanded;
    fHeader->setArrowType(aExpanded ? Qt::DownArrow : Qt::RightArrow);
    fBody->setVisible(aExpanded);
    if (aExpanded) {
        emit Expanded();
    } else {
        emit Collapsed();
    }
}

QString TCriteriaSection::Caption() const {
    return fHeader->text();
}
