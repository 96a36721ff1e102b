// "Map overlay of results": the map of the current campaign's visible results, embedded in a tab of
// the main window's preview or shown as a window of its own. Opens on "usa.cur" and zooms through
// the sub-maps the map files name.
#pragma once

#include "uMap.h"

#include <QDialog>
#include <memory>

class QAction;
class QLabel;
class QToolBar;
class TSearch;

// What the window shows; the program has the results mode only.
enum class TMapMode { Results };

// The paint box: paints the map at 0,0 and hands the mouse to it in map pixels.
class TMapPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TMapPaintBox(QWidget* aParent);
    void SetMap(TMap* aMap) { fMap = aMap; }

signals:
    void MouseMoved(const QPoint& aPos);
    void Clicked();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;

private:
    TMap* fMap = nullptr;
};

class TformMap : public QDialog {
    Q_OBJECT
public:
    static inline const QString kFirstMap = QStringLiteral("usa.cur");
    static constexpr int kNoResultsInterval = 1000;

    // aMapsFolder: where the map files are.
    explicit TformMap(const QString& aMapsFolder, QWidget* aParent = nullptr);
    ~TformMap() override;

    // Nothing (false) when already shown. With aParent: fills it, without border or OK, and is shown
    // without waiting (true). Without: a window of its own, shown modally (whether it closed with
    // OK). Opens "usa.cur" each time.
    bool Execute(TMapMode aMode, const std::shared_ptr<TSearch>& aSearch, QWidget* aParent);
    // The campaign's visible results onto the map: their number, or 1000 when there are none or no
    // campaign is set (the main window's next refresh in milliseconds).
    int RefreshResults();
    // Replaces the map by the named file of the maps folder; raises when it cannot be read (the
    // map shown stays).
    void LoadMap(const QString& aName);

    // Escape and Close end only the window of its own; inside a tab the map stays.
    void reject() override;

    TMap* CurrentMap() const { return fCurrMap.get(); }
    const QString& MapsFolder() const { return fMapsFolder; }

    TMapPaintBox* pbMap = nullptr;
    QLabel* lblHint = nullptr;
    QToolBar* tbMap = nullptr;
    QAction* actZoomIn = nullptr;
    QAction* actZoomOut = nullptr;
    QAction* actOK = nullptr;
    QAction* actClose = nullptr;
    QLabel* lblStatus = nullptr;

private:
    void ShowHint(const QString& aHint);
    void UpdateActions();
    void MouseMoved(const QPoint& aPos);

    QString fMapsFolder;
    std::unique_ptr<TMap> fCurrMap;
    std::shared_ptr<TSearch> fSearch;
    TMapMode fMode = TMapMode::Results;
    QPoint fLastMouse;
    QWidget* fOwner = nullptr;
};
