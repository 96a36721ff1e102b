// The main window's "ribbon": a caption line with the application menu, a row of page tabs, and
// under it one tool bar per page whose commands stand in captioned groups. Every command is a
// QAction that the shortcuts and menus share; the ribbon only places them. It can be minimised to
// its page tabs (clicking a tab then shows that page until a command runs).
#pragma once

#include <QFrame>
#include <QString>
#include <QWidget>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

// One captioned group of commands on a page.
class TRibbonGroup : public QFrame {
    Q_OBJECT
public:
    TRibbonGroup(const QString& aCaption, QWidget* aParent);
    // A large button (picture over caption), or a small one (picture beside caption) stacked three high.
    QToolButton* AddAction(QAction* aAction, bool aLarge = true);
    void AddWidget(QWidget* aWidget);
    QString Caption() const { return fCaption; }
    QList<QAction*> Commands() const { return fCommands; }

private:
    QHBoxLayout* fRow = nullptr;
    QWidget* fSmallColumn = nullptr; // the column the next small button goes into
    int fSmallCount = 0;
    QString fCaption;
    QList<QAction*> fCommands;
};

class TMainRibbon : public QWidget {
    Q_OBJECT
public:
    explicit TMainRibbon(QWidget* aParent = nullptr);

    // The caption line's text ("Quorvane, version 12.61").
    void SetCaption(const QString& aCaption);
    QString Caption() const;
    QMenu* ApplicationMenu() const { return fApplicationMenu; }

    int AddPage(const QString& aCaption);
    TRibbonGroup* AddGroup(int aPage, const QString& aCaption);
    int PageCount() const;
    QString PageCaption(int aPage) const;
    void SetPageCaption(int aPage, const QString& aCaption);
    std::vector<TRibbonGroup*> Groups(int aPage) const;
    // Every command placed on any page.
    QList<QAction*> Commands() const;
    void SetCurrentPage(int aPage);
    int CurrentPage() const;

    // Minimised: only the caption line and the page tabs show.
    void SetMinimized(bool aMinimized);
    bool Minimized() const { return fMinimized; }

private:
    QLabel* fCaption = nullptr;
    QToolButton* fApplicationButton = nullptr;
    QMenu* fApplicationMenu = nullptr;
    QTabBar* fPages = nullptr;
    QStackedWidget* fStack = nullptr;
    std::vector<std::vector<TRibbonGroup*>> fGroups;
    bool fMinimized = false;
};

// A caption written for the ribbon: the ribbon reads "&&" once more than a menu does, so "&&&&"
// stands for one "&" shown; this gives the caption as a Qt action shows it.
QString RibbonCaption(const QString& aRibbonCaption);
