/*
 * Builds the "Preferences" window: a tree of five nodes, a stack of five pages, Save and Close
 * buttons, and a "Please wait..." overlay. Open runs Init on every page and then selects a node. A
 * change of tree node calls ShowPage, which finds the page by the node's text and widens or
 * heightens the window when the page needs room. Save runs each page's Save, then stores the
 * settings and calls OnSettingsChanged, with the overlay covering the window. Every close goes
 * through done, which reverts the color preview.
 */
#include "fSettings.h"

#include "fAccountSettings.h"
#include "fAlertSettings.h"
#include "fColorSettings.h"
#include "fGeneralSettings.h"
#include "fNetworkSettings.h"
#include "uExceptions.h"
#include "uSettings.h"
#include "uUiHooks.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

TformSettings::TformSettings(QWidget* aParent, TSettingsWindowEnv aEnv)
    : QDialog(aParent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint)
    , fEnv(std::move(aEnv)) {
    setObjectName(QStringLiteral("formSettings"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    tvSettings = new QTreeWidget(this);
    tvSettings->setObjectName(QStringLiteral("tvSettings"));
    tvSettings->setHeaderHidden(true);
    tvSettings->setRootIsDecorated(false);
    tvSettings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvSettings->setFixedWidth(158);
    // ShowPage matches these exact texts. A node renamed here without the same change there shows
    // no page.
    for (const char* node : {"General", "Account", "Font & Colors", "Alerts", "Network"}) {
        tvSettings->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(node)}));
    }
    body->addWidget(tvSettings);
    pnlMain = new QStackedWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    body->addWidget(pnlMain, 1);
    layout->addLayout(body, 1);

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto* buttons = new QHBoxLayout(Panel4);
    Button1 = new QPushButton(QStringLiteral("Save"), Panel4);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Close"), Panel4);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addWidget(Panel4);

    // The pages, in the order of the tree.
    formGeneralSettings = new TformGeneralSettings(pnlMain, fEnv);
    formAccountSettings = new TformAccountSettings(pnlMain, fEnv);
    formColorSettings = new TformColorSettings(pnlMain, fEnv);
    formAlertSettings = new TformAlertSettings(pnlMain, fEnv);
    formNetworkSettings = new TformNetworkSettings(pnlMain, fEnv);
    for (QWidget* page :
         std::initializer_list<QWidget*>{formGeneralSettings, formAccountSettings, formColorSettings,
                                         formAlertSettings, formNetworkSettings}) {
        pnlMain->addWidget(page);
    }

    // The overlay is outside the layout and hidden. Save and resizeEvent size it to cover the
    // whole window.
    pnlWait = new QLabel(QStringLiteral("Please wait..."), this);
    pnlWait->setObjectName(QStringLiteral("pnlWait"));
    pnlWait->setAlignment(Qt::AlignCenter);
    pnlWait->setAutoFillBackground(true);
    pnlWait->setFrameShape(QFrame::Panel);
    pnlWait->hide();

    // This is the starting size; ShowPage may only enlarge it.
    setFixedSize(kClientWidth, kClientHeight);

    // A null current item, as when the selection is cleared, changes no page.
    connect(tvSettings, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* aItem) {
        if (aItem != nullptr) {
            ShowPage(tvSettings->indexOfTopLevelItem(aItem));
        }
    });
    connect(Button1, &QPushButton::clicked, this, &TformSettings::Save);
    // Close goes to reject and then done, so an unsaved font preview is undone.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TformSettings::~TformSettings() = default;

// Unlike the tree and the stack, the fill and save order puts Alerts before Font & Colors.
std::vector<TSettingsPage*> TformSettings::PagesInOrder() const {
    return {formGeneralSettings, formAccountSettings, formAlertSettings, formColorSettings,
            formNetworkSettings};
}

// Every page is filled before any is shown.
void TformSettings::Open(int aPageSelected) {
    for (TSettingsPage* page : PagesInOrder()) {
        page->Init();
    }
    QTreeWidgetItem* node =
        tvSettings->topLevelItem(std::clamp(aPageSelected, 0, tvSettings->topLevelItemCount() - 1));
    // setCurrentItem on the item that is already current emits no currentItemChanged, so the page
    // is shown directly.
    if (tvSettings->currentItem() == node) {
        ShowPage(tvSettings->indexOfTopLevelItem(node));
    } else {
        tvSettings->setCurrentItem(node);
    }
}

void TformSettings::Execute(int aPageSelected) {
    Open(aPageSelected);
    // When the window is already open, it is only brought forward rather than starting a second
    // modal loop.
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        exec();
    }
}

QWidget* TformSettings::CurrentPage() const {
    return pnlMain->currentWidget();
}

void TformSettings::ShowPage(int aIndex) {
    // The page is chosen by the node's text.
    const QString text = aIndex >= 0 ? tvSettings->topLevelItem(aIndex)->text(0) : QString();
    // An index of -1 gives an empty text, which matches no page, so nothing changes.
    QWidget* page = nullptr;
    if (text == QLatin1String("General")) {
        page = formGeneralSettings;
    } else if (text == QLatin1String("Account")) {
        page = formAccountSettings;
    } else if (text == QLatin1String("Font & Colors")) {
        page = formColorSettings;
    } else if (text == QLatin1String("Alerts")) {
        page = formAlertSettings;
    } else if (text == QLatin1String("Network")) {
        page = formNetworkSettings;
    }
    if (page == nullptr) {
        return;
    }
    // The area's size as the window's layout gives it, also before the window is first shown.
    layout()->activate();
    const QSize wanted = page->sizeHint().expandedTo(page->minimumSizeHint());
    const QSize area = pnlMain->contentsRect().size();
    // Only the shortfall is added. A page 40 px wider than the area widens the window by 40 and
    // leaves the height alone; a smaller page never shrinks it.
    const int growWidth = std::max(0, wanted.width() - area.width());
    const int growHeight = std::max(0, wanted.height() - area.height());
    // The size is fixed at all other times: the user cannot resize the window.
    if (growWidth > 0 || growHeight > 0) {
        setFixedSize(width() + growWidth, height() + growHeight);
    }
    pnlMain->setCurrentWidget(page);
    page->show();
}

void TformSettings::resizeEvent(QResizeEvent* aEvent) {
    QDialog::resizeEvent(aEvent);
    // Keeps the overlay covering the whole client area after the window grows.
    pnlWait->setGeometry(rect());
}

void TformSettings::Save() {
    pnlWait->setGeometry(rect());
    pnlWait->raise();
    pnlWait->show();
    // Lets the overlay paint before the pages save.
    QCoreApplication::processEvents();
    // The guard hides the overlay on every exit, including the early return after a warning.
    struct TWaitGuard {
        QLabel* Panel;
        ~TWaitGuard() { Panel->hide(); }
    } waitGuard{pnlWait};
    try {
        for (TSettingsPage* page : PagesInOrder()) {
            page->Save();
        }
        fEnv.Settings->SaveSettings();
        if (fEnv.OnSettingsChanged) {
            fEnv.OnSettingsChanged();
        }
    } catch (...) {
        UiHooks().ShowWarning(CurrentExceptionMessage());
        return;
    }
    accept();
}

void TformSettings::done(int aResult) {
    // The preview is reverted before QDialog::done for every result, Save included.
    formColorSettings->RevertPreview();
    QDialog::done(aResult);
}
