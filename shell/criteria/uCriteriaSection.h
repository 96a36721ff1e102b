// One collapsible section of the criteria pane: a header button with an arrow and the caption, and
// the body below it that shows only while the section is expanded.
#pragma once

#include <QWidget>

class QToolButton;

class TCriteriaSection : public QWidget {
    Q_OBJECT
public:
    TCriteriaSection(const QString& aCaption, QWidget* aBody, QWidget* aParent = nullptr);

    bool IsExpanded() const { return fExpanded; }
    // Shows or hides the body; reports Expanded only on a change to expanded.
    void SetExpanded(bool aExpanded);
    QWidget* Body() const { return fBody; }
    QToolButton* HeaderButton() const { return fHeader; }
    QString Caption() const;

signals:
    // The user (or SetExpanded) opened the section.
    void Expanded();
    void Collapsed();

private:
    QToolButton* fHeader = nullptr;
    QWidget* fBody = nullptr;
    bool fExpanded = true;
};
