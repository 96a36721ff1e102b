// "Auto-run script results": a tool window listing each script with its output, shown without
// waiting, at the screen's centre or its top right corner.
#pragma once

#include <QDialog>
#include <QStringList>

class QTreeWidget;

class TformScriptResults : public QDialog {
    Q_OBJECT
public:
    explicit TformScriptResults(QWidget* aParent = nullptr);

    // aResults: "name=value" lines. Placed only when the window is not visible yet.
    void Execute(const QStringList& aResults, bool aPositionAtCenter);

    QTreeWidget* lvScriptResults = nullptr;
};
