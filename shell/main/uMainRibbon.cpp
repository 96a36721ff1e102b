/*
 * Builds the ribbon: a top row with the File menu button, the page tabs and a caption, over a
 * stack of fixed-height pages. Each page holds groups packed to the left. Within a group, large
 * buttons stand alone and small ones stack up to three to a column. Page tabs and stack pages are
 * added in pairs, so a tab's index is also its stack index and its index in fGroups.
 * Double-clicking a tab minimizes the ribbon to its tabs.
 */
#include "uMainRibbon.h"

#include "uRibbonIcons.h"

#include <QAction>
#include <QActionEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Icon sizes in pixels, the count of small buttons per column, and the narrowest width of a large
// button.
constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kSmallPerColumn = 3;
constexpr int kLargeMinWidth = 52;
} // namespace

// In a Qt caption "&&" shows one literal ampersand, so each "&&&&" is halved to "&&" and is then
// shown as one "&".
QString RibbonCaption(const QString& aRibbonCaption) {
    QString caption = aRibbonCaption;
    caption.replace(QStringLiteral("&&&&"), QStringLiteral("&&"));
    return caption;
}

// A group is a vertical layout of its command row over its caption label.
TRibbonGroup::TRibbonGroup(const QString& aCaption, QWidget* aParent)
    : QFrame(aParent)
    , fCaption(aCaption) {
    setObjectName(QStringLiteral("ribbonGroup"));
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 0);
    layout->setSpacing(0);
    auto* row = new QWidget(this);
    fRow = new QHBoxLayout(row);
    fRow->setContentsMargins(0, 0, 0, 0);
    fRow->setSpacing(1);
    // Stretch factor 1 lets the command row take all the height the caption leaves.
    layout->addWidget(row, 1);
    auto* caption = new QLabel(aCaption, this);
    caption->setObjectName(QStringLiteral("ribbonGroupCaption"));
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    layout->addWidget(caption);
}

namespace {

// A large button is never narrower than its caption and picture need (nor than kLargeMinWidth), so
// the ribbon's width is what its captions need and none is cut short. Its picture is always of the
// large size, also when its command's picture comes only small, and also after the command changes.
class TLargeRibbonButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override { return QToolButton::sizeHint().expandedTo(QSize(kLargeMinWidth, 0)); }
    // A minimum equal to the preferred size stops a crowded page from squeezing the caption.
    QSize minimumSizeHint() const override { return sizeHint(); }
    void SetCommand(QAction* aAction) {
        setDefaultAction(aAction);
        TakeLargePicture();
    }

protected:
    // The base handling refreshes the button from its changed command, which can bring back the
    // small picture, so the large one is set again afterwards.
    void actionEvent(QActionEvent* aEvent) override {
        QToolButton::actionEvent(aEvent);
        if (aEvent->type() == QEvent::ActionChanged && aEvent->action() == defaultAction()) {
            TakeLargePicture();
        }
    }

private:
    void TakeLargePicture() {
        if (defaultAction() != nullptr) {
            setIcon(LargeRibbonIcon(*defaultAction(), kLargeIcon));
        }
    }
};

} // namespace

// Each command is recorded in fCommands in the order it was added, whatever the button's size.
QToolButton* TRibbonGroup::AddAction(QAction* aAction, bool aLarge) {
    QToolButton* button = nullptr;
    if (aLarge) {
        auto* large = new TLargeRibbonButton(this);
        large->SetCommand(aAction);
        button = large;
    } else {
        button = new QToolButton(this);
        button->setDefaultAction(aAction);
    }
    button->setAutoRaise(true);
    fCommands << aAction;
    if (aLarge) {
        // A large button ends the current small column, so the next small button starts a new
        // column to its right.
        fSmallColumn = nullptr;
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(kLargeIcon, kLargeIcon));
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        fRow->addWidget(button);
        return button;
    }
    // A new column is started when none is open or the open one holds three. For example, four
    // small buttons in a row give a column of three and then a column of one.
    if (fSmallColumn == nullptr || fSmallCount == kSmallPerColumn) {
        fSmallColumn = new QWidget(this);
        auto* column = new QVBoxLayout(fSmallColumn);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The column's only initial item is a stretch. Buttons are inserted before it, so they
        // stay at the top.
        column->addStretch();
        fRow->addWidget(fSmallColumn);
        fSmallCount = 0;
    }
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(kSmallIcon, kSmallIcon));
    // A small button keeps its natural width: the page's spare room stays at its end.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = static_cast<QVBoxLayout*>(fSmallColumn->layout());
    // count() - 1 is the stretch's index, so each button goes below the earlier ones and above the
    // stretch.
    column->insertWidget(column->count() - 1, button, 0, Qt::AlignLeft);
    ++fSmallCount;
    return button;
}

// A widget, like a large button, closes the current small column.
void TRibbonGroup::AddWidget(QWidget* aWidget) {
    fSmallColumn = nullptr;
    aWidget->setParent(this);
    fRow->addWidget(aWidget, 0, Qt::AlignVCenter);
}

TMainRibbon::TMainRibbon(QWidget* aParent)
    : QWidget(aParent) {
    setObjectName(QStringLiteral("Ribbon"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("ribbonTop"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(2, 2, 6, 0);
    // The File button opens its menu at once on a click, since it has no action of its own.
    fApplicationButton = new QToolButton(top);
    fApplicationButton->setObjectName(QStringLiteral("ribbonApplicationButton"));
    fApplicationButton->setText(QStringLiteral("File"));
    fApplicationButton->setPopupMode(QToolButton::InstantPopup);
    fApplicationMenu = new QMenu(fApplicationButton);
    fApplicationButton->setMenu(fApplicationMenu);
    topLayout->addWidget(fApplicationButton);
    fPages = new QTabBar(top);
    fPages->setObjectName(QStringLiteral("ribbonPages"));
    fPages->setDrawBase(false);
    fPages->setExpanding(false);
    topLayout->addWidget(fPages);
    topLayout->addStretch();
    fCaption = new QLabel(top);
    fCaption->setObjectName(QStringLiteral("ribbonCaption"));
    topLayout->addWidget(fCaption);
    layout->addWidget(top);

    fStack = new QStackedWidget(this);
    fStack->setObjectName(QStringLiteral("ribbonPageStack"));
    // The page stack has a fixed height, so every page has the same height whatever its groups
    // contain.
    fStack->setFixedHeight(92);
    layout->addWidget(fStack);

    setStyleSheet(QStringLiteral("#ribbonPageStack { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                 "stop:0 #fbfcfe, stop:1 #e3e9f3);"
                                 " border-top: 1px solid #b6c3d7; border-bottom: 1px solid #b6c3d7; }"
                                 "#ribbonGroup { border-right: 1px solid #c5d0e0; }"
                                 "#ribbonGroupCaption { color: #3b4a63; }"
                                 "#ribbonCaption { color: #3b4a63; }"));

    // Choosing a tab while the ribbon is minimized shows the page again but leaves fMinimized set,
    // so the next double-click restores the full ribbon rather than minimizing it.
    connect(fPages, &QTabBar::currentChanged, this, [this](int aIndex) {
        fStack->setCurrentIndex(aIndex);
        if (fMinimized) {
            fStack->setVisible(true);
        }
    });
    connect(fPages, &QTabBar::tabBarDoubleClicked, this, [this] { SetMinimized(!fMinimized); });
}

void TMainRibbon::SetCaption(const QString& aCaption) {
    fCaption->setText(aCaption);
}

QString TMainRibbon::Caption() const {
    return fCaption->text();
}

// Every page row ends in a stretch that AddGroup inserts before, so groups pack to the left. The
// stack page, the empty group list and the tab are added together so their indices stay equal.
int TMainRibbon::AddPage(const QString& aCaption) {
    auto* page = new QWidget(fStack);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    row->addStretch();
    fStack->addWidget(page);
    fGroups.emplace_back();
    return fPages->addTab(aCaption);
}

TRibbonGroup* TMainRibbon::AddGroup(int aPage, const QString& aCaption) {
    QWidget* page = fStack->widget(aPage);
    auto* group = new TRibbonGroup(aCaption, page);
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    row->insertWidget(row->count() - 1, group);
    // aPage must be an index returned by AddPage. Groups reads the same list with at(), which
    // throws std::out_of_range for any other index.
    fGroups[static_cast<size_t>(aPage)].push_back(group);
    return group;
}

int TMainRibbon::PageCount() const {
    return fPages->count();
}

QString TMainRibbon::PageCaption(int aPage) const {
    return fPages->tabText(aPage);
}

void TMainRibbon::SetPageCaption(int aPage, const QString& aCaption) {
    fPages->setTabText(aPage, aCaption);
}

std::vector<TRibbonGroup*> TMainRibbon::Groups(int aPage) const {
    return fGroups.at(static_cast<size_t>(aPage));
}

// Commands come page by page, then group by group, each group's in the order they were added.
QList<QAction*> TMainRibbon::Commands() const {
    QList<QAction*> commands;
    for (const auto& page : fGroups) {
        for (const TRibbonGroup* group : page) {
            commands << group->Commands();
        }
    }
    return commands;
}

void TMainRibbon::SetCurrentPage(int aPage) {
    fPages->setCurrentIndex(aPage);
}

int TMainRibbon::CurrentPage() const {
    return fPages->currentIndex();
}

// Only the page stack is hidden; the tab row stays visible so a double-click can bring the pages
// back.
void TMainRibbon::SetMinimized(bool aMinimized) {
    fMinimized = aMinimized;
    fStack->setVisible(!aMinimized);
}
