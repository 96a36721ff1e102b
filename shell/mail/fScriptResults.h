// "Auto-run script results": a tool window listing each script with its output, shown without
// waiting, at the screen's centre or its top right corner.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

class QTreeWidget;

class TformScriptResults : public QDialog {
    Q_OBJECT
public:
    explicit TformScriptResults(QWidget* aParent = nullptr);

    // aResults: "name=value" lines. Placed only when the window is not visible yet.
    void Execute(const QStringList& aResults, bool aPositionAtCenter);

    QTreeWidget* lvScriptResults = nullptr;

private:
    // At the centre of the screen or at its top right corner.
    void Place(bool aAtCenter);
};

// Where a window whose frame (borders and title bar included) is aFrameSize goes within aArea: its
// centre, or its top right corner. The point is the frame's top left corner, as move() takes it.
QPoint ScriptResultsFramePosition(const QRect& aArea, const QSize& aFrameSize, bool aAtCenter);
