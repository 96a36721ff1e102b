// A short hint of what to do first, laid over an area while it has nothing to show (an empty
// results view, a details pane with no result chosen). It takes no clicks: the area under it
// works as before.
#pragma once

#include <QLabel>
#include <functional>

class QAbstractItemView;

class TEmptyHint : public QLabel {
    Q_OBJECT
public:
    // Over aArea, shown while aIsEmpty says so (asked again by Refresh).
    TEmptyHint(QWidget* aArea, const QString& aText, std::function<bool()> aIsEmpty);
    // Over a view's visible part, shown while its model has no rows; follows the model by itself.
    static TEmptyHint* ForView(QAbstractItemView* aView, const QString& aText);

    void Refresh();

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    QWidget* fArea;
    std::function<bool()> fIsEmpty;
};
