// The main window as a new user first sees it: the size it opens at where nothing maximises it and
// the smallest size at which nothing is cut; the ribbon's pictures, the small buttons' natural
// widths and the captions that stay; the hints of the empty results views; the last search error
// that stays readable until the next run.
#include "MainWindowTestSupport.h"
#include "uMainLayout.h"
#include "uMainRibbon.h"
#include "uMainTools.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uSearchRunner.h"
#include "uSelectionActions.h"
#include "uThumbnailsView.h"

#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace mainwintest;

namespace {

class MainWindowLookGui : public MainWindowTestBase {
protected:
    // As the program body starts the window: nobody gives it a size first.
    void StartUnsized() {
        fSession = NewSession();
        TformMainOptions options;
        options.FirstRunWindow = [](bool, bool) {};
        fWindow = std::make_unique<TformMain>(*fSession, options);
        fMainHooks->SetMainWindow(fWindow.get());
        ASSERT_TRUE(fWindow->Init());
        ASSERT_TRUE(fWindow->Login());
        WaitFor([] { return Synch().QueueCount() == 0; }, 60s);
        QApplication::processEvents();
    }
    // The buttons of ribbon page aPage.
    QList<QToolButton*> PageButtons(int aPage) {
        QList<QToolButton*> buttons;
        for (TRibbonGroup* group : fWindow->Ribbon().Groups(aPage)) {
            buttons << group->findChildren<QToolButton*>();
        }
        return buttons;
    }
    QToolButton* ButtonOf(int aPage, QAction* aAction) {
        for (QToolButton* button : PageButtons(aPage)) {
            if (button->defaultAction() == aAction) {
                return button;
            }
        }
        return nullptr;
    }
    int PageOf(const QString& aCaption) {
        for (int page = 0; page < fWindow->Ribbon().PageCount(); ++page) {
            if (fWindow->Ribbon().PageCaption(page).startsWith(aCaption)) {
                return page;
            }
        }
        return -1;
    }
};

} // namespace

TEST_F(MainWindowLookGui, OpensAtItsDefaultSizeAndNothingOfTheRibbonIsCutAtItsMinimum) {
    StartUnsized();
    const QSize available = fWindow->screen()->availableGeometry().size();
    // Unmaximised (where no window manager maximises it) it has its default size.
    EXPECT_EQ(fWindow->normalGeometry().size(), DefaultWindowSize(available, fWindow->minimumSize()));
    // The ribbon's widest page decides the smallest width (as far as the screen has room for it).
    const int ribbonWidth = fWindow->menuWidget()->minimumSizeHint().width();
    EXPECT_EQ(fWindow->minimumWidth(), std::min(ribbonWidth, available.width()));
    // At that width no caption of any page is cut (the test screen may be narrower).
    fWindow->showNormal();
    fWindow->resize(std::max(ribbonWidth, fWindow->minimumWidth()), fWindow->minimumHeight());
    QApplication::processEvents();
    for (int page = 0; page < fWindow->Ribbon().PageCount(); ++page) {
        fWindow->Ribbon().SetCurrentPage(page);
        QApplication::processEvents();
        for (QToolButton* button : PageButtons(page)) {
            const QRect inWindow(button->mapTo(fWindow.get(), QPoint(0, 0)), button->size());
            EXPECT_LE(inWindow.right(), fWindow->width()) << button->text().toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
    }
    fWindow->Ribbon().SetCurrentPage(PageOf(QStringLiteral("Results")));
    // Nor is a caption of the preview's bar cut, with the zoom level's widest caption: the one it
    // shows until the preview's first page has loaded (which may or may not have happened by now).
    auto* zoomLevel = fWindow->findChild<QLabel*>(QStringLiteral("lblZoomLevel"));
    ASSERT_NE(zoomLevel, nullptr);
    zoomLevel->setText(QStringLiteral("Zoom level (100%)  "));
    QApplication::processEvents();
    for (const char* name : {"lblZoomLevel", "cbHighlightkeywords", "btnWebPreviewIpTest"}) {
        auto* widget = fWindow->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << name;
        const QWidget* bar = widget->parentWidget();
        EXPECT_LE(widget->geometry().right(), bar->contentsRect().right()) << name;
    }
    SaveScreenshot(*fWindow, QStringLiteral("main-window-minimum-size"));
    const int campaigns = PageOf(QStringLiteral("Campaigns"));
    fWindow->Ribbon().SetCurrentPage(campaigns);
    QApplication::processEvents();
    // A doubled ampersand shows as one, not as a mnemonic that underlines the blank after it.
    QToolButton* alerts = ButtonOf(campaigns, fWindow->Tools().actManageAlerts);
    ASSERT_NE(alerts, nullptr);
    EXPECT_EQ(alerts->text(), QStringLiteral("Alerts && auto-reply"));
    SaveScreenshot(*fWindow, QStringLiteral("main-window-minimum-size-campaigns"));
    // The ribbon fits a screen 1,280 pixels wide, where the window's smallest width is the screen's.
    EXPECT_LE(ribbonWidth, 1280);
}

TEST_F(MainWindowLookGui, RibbonButtonsHavePicturesNaturalWidthsAndKeepTheirCaptions) {
    Start();
    TMainRibbon& ribbon = fWindow->Ribbon();
    for (int page = 0; page < ribbon.PageCount(); ++page) {
        for (QToolButton* button : PageButtons(page)) {
            const bool large = button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
            if (large) {
                EXPECT_FALSE(button->icon().isNull())
                    << ribbon.PageCaption(page).toStdString() << ": " << button->text().toStdString();
            }
        }
    }
    const int results = PageOf(QStringLiteral("Results"));
    ASSERT_GE(results, 0);
    ribbon.SetCurrentPage(results);
    fWindow->showNormal();
    fWindow->resize(std::max(1280, fWindow->minimumWidth()), 900);
    QApplication::processEvents();
    TResultsViews& views = fWindow->ResultsViews();
    for (QAction* action :
         {views.actSortByDate, views.actSortByCaption, views.actSortByPrice, views.actSortByLocation,
          views.actSortByCategory, views.actSortOrderAscending, views.actSortOrderDescending}) {
        QToolButton* button = ButtonOf(results, action);
        ASSERT_NE(button, nullptr) << action->text().toStdString();
        EXPECT_FALSE(button->icon().isNull()) << button->text().toStdString();
        // Small buttons keep their natural width, however wide the window.
        EXPECT_EQ(button->width(), button->sizeHint().width())
            << button->text().toStdString() << " in a column " << button->parentWidget()->width();
    }
    SaveScreenshot(*fWindow, QStringLiteral("main-window-results-page"));

    // The view buttons keep the ribbon's captions after a click, both ways.
    QToolButton* asList = ButtonOf(results, views.actResultsViewAsList);
    QToolButton* asThumbnails = ButtonOf(results, views.actResultsViewAsThumbs);
    ASSERT_NE(asList, nullptr);
    ASSERT_NE(asThumbnails, nullptr);
    for (QToolButton* clicked : {asThumbnails, asList, asThumbnails}) {
        QTest::mouseClick(clicked, Qt::LeftButton);
        EXPECT_EQ(asList->text(), QStringLiteral("as list"));
        EXPECT_EQ(asThumbnails->text(), QStringLiteral("as thumbnails"));
    }
    EXPECT_TRUE(views.actResultsViewAsThumbs->isChecked());
    QToolButton* date = ButtonOf(results, views.actSortByDate);
    QTest::mouseClick(ButtonOf(results, views.actSortByPrice), Qt::LeftButton);
    QTest::mouseClick(date, Qt::LeftButton);
    EXPECT_EQ(date->text(), QStringLiteral("Date"));
    EXPECT_TRUE(date->toolTip().startsWith(QStringLiteral("Date"))) << date->toolTip().toStdString();
    // A command that names itself anew is still followed ("Collapse" turns into "Expand").
    const int tools = PageOf(QStringLiteral("Tools"));
    QToolButton* collapse = ButtonOf(tools, fWindow->actHideToolbar);
    ASSERT_NE(collapse, nullptr);
    fWindow->actHideToolbar->trigger();
    fWindow->ActionList1Update();
    EXPECT_EQ(collapse->text(), QStringLiteral("Expand the toolbar"));
    fWindow->actHideToolbar->trigger();
    fWindow->ActionList1Update();
    EXPECT_EQ(collapse->text(), QStringLiteral("Collapse the toolbar"));
    ribbon.SetCurrentPage(results);
    QApplication::processEvents();
    SaveScreenshot(*fWindow, QStringLiteral("main-window-results-page-thumbnails"));
}

// The large buttons of a page stand in one row: each shows a picture of exactly the large size (the
// desktop gives some, such as the floppy disk of "Export" and the computer of "Keyboard shorcuts",
// only small, and the tick of "Add to favourites" a little flat), has its caption under it, and the
// captions' first lines of ink start on one line across the page.
TEST_F(MainWindowLookGui, LargeRibbonButtonsOfAPageShareTheirPictureSizeAndCaptionLine) {
    Start();
    TMainRibbon& ribbon = fWindow->Ribbon();
    fWindow->showNormal();
    fWindow->resize(std::max(1280, fWindow->minimumWidth()), 900);
    const int selection = PageOf(QStringLiteral("Selection"));
    const int help = PageOf(QStringLiteral("Help"));
    ASSERT_GE(selection, 0);
    ASSERT_GE(help, 0);
    const std::pair<int, QAction*> named[] = {{selection, fWindow->SelectionActions().actExportToExcel},
                                              {help, fWindow->Tools().actKeyboardShorcuts}};
    for (const auto& [page, action] : named) {
        QToolButton* button = ButtonOf(page, action);
        ASSERT_NE(button, nullptr) << action->text().toStdString();
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << action->text().toStdString();
    }
    for (int page = 0; page < ribbon.PageCount(); ++page) {
        ribbon.SetCurrentPage(page);
        QApplication::processEvents();
        const QWidget* pageWidget = ribbon.Groups(page).front()->parentWidget();
        int row = -1;
        int height = -1;
        int captionTop = -1;
        for (QToolButton* button : PageButtons(page)) {
            if (button->toolButtonStyle() != Qt::ToolButtonTextUnderIcon || !button->isVisible()) {
                continue; // the small ones stand three high in columns
            }
            const std::string name =
                ribbon.PageCaption(page).toStdString() + ": " + button->text().toStdString();
            EXPECT_EQ(button->iconSize(), QSize(32, 32)) << name;
            // The style sets the caption as far below the top as the picture it draws is high.
            const QSizeF picture = button->icon().pixmap(button->iconSize()).deviceIndependentSize();
            EXPECT_EQ(picture, QSizeF(32, 32))
                << name << ": " << picture.width() << " x " << picture.height();
            const int top = button->mapTo(pageWidget, QPoint(0, 0)).y();
            // The caption's ink: what differs between the button with and without it.
            const QImage with = button->grab().toImage();
            const QString caption = button->text();
            button->setText(QString());
            const QImage without = button->grab().toImage();
            button->setText(caption);
            int ink = -1;
            for (int y = 0; y < with.height() && ink < 0; ++y) {
                for (int x = 0; x < with.width(); ++x) {
                    const QRgb a = with.pixel(x, y);
                    const QRgb b = without.pixel(x, y);
                    if (std::abs(qGray(a) - qGray(b)) > 60) {
                        ink = y;
                        break;
                    }
                }
            }
            ASSERT_GE(ink, 0) << name;
            if (row < 0) {
                row = top;
                height = button->height();
                captionTop = top + ink;
                continue;
            }
            EXPECT_EQ(top, row) << name;
            EXPECT_EQ(button->height(), height) << name;
            // Glyphs differ by a pixel in where their ink starts.
            EXPECT_NEAR(top + ink, captionTop, 1) << name;
        }
    }
    ribbon.SetCurrentPage(selection);
    QApplication::processEvents();
    SaveScreenshot(*fWindow->menuWidget(), QStringLiteral("ribbon-selection-page"));
    ribbon.SetCurrentPage(help);
    QApplication::processEvents();
    SaveScreenshot(*fWindow->menuWidget(), QStringLiteral("ribbon-help-page"));
}

TEST_F(MainWindowLookGui, EmptyResultsViewsSayWhatToDoFirst) {
    Start();
    TResultsViews& views = fWindow->ResultsViews();
    auto* listHint = views.lvResults->viewport()->findChild<QLabel*>(QStringLiteral("lvResultsEmptyHint"));
    ASSERT_NE(listHint, nullptr);
    EXPECT_TRUE(listHint->isVisible());
    EXPECT_EQ(listHint->text(), TResultsViews::kNoResultsHint);
    auto* previewHint = fWindow->findChild<QLabel*>(QStringLiteral("lblPreviewHint"));
    ASSERT_NE(previewHint, nullptr);
    fWindow->ActionList1Update();
    EXPECT_TRUE(previewHint->isVisible());
    EXPECT_EQ(previewHint->text(), TformMain::kNoPreviewHint);
    SaveScreenshot(*fWindow, QStringLiteral("main-window-empty"));

    fSites.Serve(QStringLiteral("results.html"));
    const auto search = Tabs().GetCurrentSearch();
    StartRunning(search);
    ASSERT_TRUE(WaitFor([&] { return !search->Searching() && views.ViewHelper().ItemCount() > 0; }, 20s));
    EXPECT_FALSE(listHint->isVisible());
    // A chosen result fills the preview: its hint goes.
    QTest::mouseClick(views.lvResults->viewport(), Qt::LeftButton, Qt::NoModifier,
                      views.lvResults->visualRect(views.Model().index(0, 2)).center());
    fWindow->ActionList1Update();
    EXPECT_FALSE(previewHint->isVisible());
    views.ShowThumbnails(true);
    auto* gridHint = views.rkvThumbnailedResults->viewport()->findChild<QLabel*>(
        QStringLiteral("rkvThumbnailedResultsEmptyHint"));
    ASSERT_NE(gridHint, nullptr);
    EXPECT_FALSE(gridHint->isVisible());
    views.ShowThumbnails(false);
    // Emptied again: the hint is back.
    fWindow->SelectionActions().EraseResults(*search, false, false);
    views.ViewHelper().SetItemCount(0);
    EXPECT_TRUE(listHint->isVisible());
}

TEST_F(MainWindowLookGui, TheLastSearchErrorStaysInTheStatusBarAndTheTabUntilTheNextRun) {
    Start();
    const auto search = Tabs().GetCurrentSearch();
    const QString error = QStringLiteral(
        "The page https://auburn.craigslist.org/search/bia?query=road+bike&sort=date could not be read: "
        "Connection refused. The site may be down or this computer may be offline.");
    auto* line = fWindow->findChild<QLabel*>(QStringLiteral("lblSearchError"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    fWindow->Runner().OnSearchError(search.get(), error);
    ASSERT_TRUE(WaitFor([&] { return line->isVisible(); }, 5s));
    QApplication::processEvents();
    EXPECT_EQ(line->text(), TSearchTabs::kLastErrorCaption + error);
    const int tab = Tabs().tcTabs->currentIndex();
    EXPECT_TRUE(Tabs().tcTabs->tabToolTip(tab).endsWith(TSearchTabs::kLastErrorCaption + error));
    // The whole text is on screen: the line wraps rather than running off the window's edge.
    EXPECT_LE(line->mapTo(fWindow.get(), QPoint(line->width(), 0)).x(), fWindow->width());
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    // Still there once the balloon would have gone.
    ASSERT_TRUE(WaitFor([&] { return fWindow->Runner().CanShowErrorBalloon(); }, 10s));
    fWindow->ActionList1Update();
    EXPECT_TRUE(line->isVisible());
    SaveScreenshot(*fWindow, QStringLiteral("main-window-search-error"));

    // The next run clears it.
    fSites.Serve(QStringLiteral("no-results.html"));
    StartRunning(search);
    fWindow->ActionList1Update();
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(Tabs().tcTabs->tabToolTip(tab).contains(TSearchTabs::kLastErrorCaption));
    ASSERT_TRUE(WaitFor([&] { return !search->Searching(); }, 20s));
}
