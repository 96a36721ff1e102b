// The bars of saved filter queries in a filter box off-screen: stacking, closing and removal.
#include "GuiTestSupport.h"
#include "uFilter.h"
#include "uFilterPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A close picture like the one the results image list holds.
QPixmap CloseImage() {
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
    painter.drawLine(4, 4, 12, 12);
    painter.drawLine(12, 4, 4, 12);
    return image;
}

TFilterQuery* SaveQuery(TFilter& aFilter, const QString& aText, int aFilterBy, bool aNot) {
    TFilterQuery& query = aFilter.TempQuery();
    query.SetText(aText);
    query.SetFilterBy(aFilterBy);
    query.SetIsNOT(aNot);
    aFilter.PostTempQuery(true);
    return aFilter.Queries().back().get();
}

// A filter box as the main window has it: a check box over the bars, with a fixed height.
class FilterPanelGui : public ::testing::Test {
protected:
    void SetUp() override {
        fBox = new QWidget(&fWindow);
        fBox->setObjectName(QStringLiteral("gbFilter"));
        auto* layout = new QVBoxLayout(fBox);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(0);
        auto* show = new QCheckBox(QStringLiteral("Show active filter controls  "), fBox);
        show->setObjectName(QStringLiteral("cbShowFilter"));
        show->setChecked(true);
        layout->addWidget(show);
        layout->addStretch();
        fBox->setFixedHeight(30);
        fWindow.resize(420, 200);
        fBox->resize(420, 30);
        fWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fWindow));
    }

    TFilterPanel* AddBar(TFilterQuery* aQuery) {
        auto* bar = new TFilterPanel(fBox, aQuery, aQuery->Caption(), CloseImage(),
                                     [this](QObject*) { ++fParentResized; });
        // As the main window does: the bar goes after the click has been handled.
        bar->SetOnClose([this](QObject* aSender) {
            ++fClosed;
            static_cast<TFilterPanel*>(aSender)->deleteLater();
        });
        return bar;
    }

    QWidget fWindow;
    QWidget* fBox = nullptr;
    TFilter fFilter;
    int fParentResized = 0;
    int fClosed = 0;
};

} // namespace

TEST_F(FilterPanelGui, BarsStackBelowTheBoxContentsAndGrowIt) {
    TFilterQuery* first = SaveQuery(fFilter, QStringLiteral("Toyota & Honda"), fbCaption, false);
    TFilterQuery* second = SaveQuery(fFilter, QStringLiteral("salvage"), fbAnyField, true);
    TFilterPanel* top = AddBar(first);
    TFilterPanel* bottom = AddBar(second);
    QCoreApplication::processEvents();

    EXPECT_EQ(fBox->height(), 30 + 2 * TFilterPanel::cHeight);
    EXPECT_EQ(fParentResized, 2);
    EXPECT_EQ(top->height(), TFilterPanel::cHeight);
    EXPECT_LT(top->y(), bottom->y());
    EXPECT_GT(top->y(), fBox->findChild<QCheckBox*>()->geometry().bottom());
    // The button is the picture plus 6 each way at (2, 1); the caption 5 pixels right of it, centred.
    EXPECT_EQ(top->Button()->geometry(), QRect(2, 1, 22, 22));
    EXPECT_EQ(top->CaptionLabel()->x(), 29);
    EXPECT_NEAR(top->CaptionLabel()->geometry().center().y(), TFilterPanel::cHeight / 2, 1);
    // A doubled "&" shows as one.
    EXPECT_EQ(top->CaptionLabel()->text(), QStringLiteral("having \"toyota & honda\" in caption"));
    EXPECT_EQ(bottom->CaptionLabel()->text(), QStringLiteral("not having \"salvage\" in any field"));
    SaveScreenshot(*fBox, QStringLiteral("FilterPanel-bars"));
}

TEST_F(FilterPanelGui, CloseDeletesTheQueryAndTheOwnerRemovesTheBarLater) {
    TFilterQuery* first = SaveQuery(fFilter, QStringLiteral("red"), fbAnyField, false);
    TFilterQuery* second = SaveQuery(fFilter, QStringLiteral("blue"), fbAnyField, false);
    QPointer<TFilterPanel> bar = AddBar(first);
    AddBar(second);
    const int grown = fBox->height();
    fParentResized = 0;

    QTest::mouseClick(bar->Button(), Qt::LeftButton);
    // The query is gone and the owner told at once; the bar lives until the click is over.
    ASSERT_EQ(fFilter.Queries().size(), 1U);
    EXPECT_EQ(fFilter.Queries().front().get(), second);
    EXPECT_EQ(fClosed, 1);
    ASSERT_FALSE(bar.isNull());
    EXPECT_EQ(bar->FilterQuery(), nullptr);
    // A second click before the bar goes deletes nothing more and tells nobody.
    QTest::mouseClick(bar->Button(), Qt::LeftButton);
    EXPECT_EQ(fFilter.Queries().size(), 1U);
    EXPECT_EQ(fClosed, 1);

    // What the running event loop does with the owner's deleteLater().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(bar.isNull());
    EXPECT_EQ(fBox->height(), grown - TFilterPanel::cHeight);
    EXPECT_EQ(fParentResized, 1);
}

TEST_F(FilterPanelGui, ABarGoingWithItsParentResizesNothing) {
    TFilterQuery* query = SaveQuery(fFilter, QStringLiteral("red"), fbAnyField, false);
    AddBar(query);
    fParentResized = 0;
    delete fBox;
    EXPECT_EQ(fParentResized, 0);
    // The query belongs to the filter, not to the bar.
    EXPECT_EQ(fFilter.Queries().size(), 1U);
}

TEST_F(FilterPanelGui, AParentWithoutALayoutGetsOne) {
    QWidget bare;
    bare.resize(300, 10);
    TFilterQuery* query = SaveQuery(fFilter, QStringLiteral("x"), fbAnyField, false);
    int resized = 0;
    auto* bar =
        new TFilterPanel(&bare, query, query->Caption(), CloseImage(), [&resized](QObject*) { ++resized; });
    EXPECT_NE(qobject_cast<QVBoxLayout*>(bare.layout()), nullptr);
    EXPECT_EQ(bare.height(), 10 + TFilterPanel::cHeight);
    delete bar;
    EXPECT_EQ(bare.height(), 10);
    EXPECT_EQ(resized, 2);
}
