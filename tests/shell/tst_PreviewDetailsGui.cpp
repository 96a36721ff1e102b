// The preview's details panel in the program's window at 1400 x 900, in both orientations: every box
// shows its whole value (a long e-mail address, a full phone number, the ZIP code and the odometer)
// rather than its tail.
#include "MainWindowTestSupport.h"
#include "uEntryProperties.h"
#include "uFilterBar.h"
#include "uPreviewPane.h"
#include "uResultsColumns.h"
#include "uResultsListView.h"
#include "uResultsViews.h"
#include "uSiteHosts.h"
#include "uViewHelper.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

using namespace mainwintest;

namespace {

class PreviewDetailsGui : public MainWindowTestBase {
protected:
    // The width a line edit has for its text: what it draws into, as it lays its text out there
    // (inside its frame, its text margins and the blank it keeps on either side).
    static int InnerWidth(const QLineEdit& aBox) {
        QStyleOptionFrame option;
        option.initFrom(&aBox);
        option.rect = aBox.contentsRect();
        option.lineWidth =
            aBox.hasFrame() ? aBox.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &aBox) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (aBox.isReadOnly()) {
            option.state |= QStyle::State_ReadOnly;
        }
        option.features = QStyleOptionFrame::None;
        const QRect contents = aBox.style()->subElementRect(QStyle::SE_LineEditContents, &option, &aBox);
        const QMargins margins = aBox.textMargins();
        return contents.width() - margins.left() - margins.right() - 2 * 2;
    }
    // What a line edit needs to draw aText without scrolling it: its width, the cursor after it and
    // the glyphs' overhang.
    static int NeededWidth(const QLineEdit& aBox) {
        const QFontMetrics metrics = aBox.fontMetrics();
        return metrics.horizontalAdvance(aBox.text()) + 1 + std::max(0, -metrics.minLeftBearing()) +
               std::max(0, -metrics.minRightBearing());
    }
};

} // namespace

TEST_F(PreviewDetailsGui, EveryBoxShowsItsWholeValueAt1400x900InBothOrientations) {
    Start();
    fWindow->resize(1400, 900);
    fSites.Serve(QStringLiteral("ad-details.html"));
    const auto search = AddSearch(QStringLiteral("Trucks"));
    const auto properties = std::make_shared<TEntryProperties>();
    properties->SetPropValue(QStringLiteral("mileage"), QStringLiteral("123456"));
    properties->SetPropValue(QStringLiteral("zip"), QStringLiteral("62701"));
    // On the local sites' domain: the preview loads the ad's page from them.
    const QString domain = SiteDomain(ssCraigslist);
    search->ProcessResult(ssCraigslist, QStringLiteral("http://auburn.craigslist.%1/search/cto").arg(domain),
                          nullptr, QStringLiteral("Jan 5"), QStringLiteral("1998 pickup truck"),
                          QStringLiteral("http://auburn.craigslist.%1/cto/7001.html").arg(domain), 2500,
                          false, 0, 0, false, QDateTime(), QString(),
                          QStringLiteral("jonathan.sellerman@example.test"), QStringLiteral("555-555-0102"),
                          QString(), properties);
    fWindow->FilterBar().ExecuteFilter();
    ASSERT_TRUE(WaitFor([&] { return fWindow->ResultsViews().ViewHelper().ItemCount() == 1; }, 20s));
    TPreviewPane& preview = fWindow->Preview();
    for (const bool landscape : {true, false}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        fWindow->SetOrientation(landscape);
        ASSERT_TRUE(WaitFor([] { return Synch().QueueCount() == 0; }, 60s));
        fWindow->ResultsViews().lvResults->setCurrentIndex(
            fWindow->ResultsViews().Model().index(0, rcCaption));
        ASSERT_TRUE(WaitFor([&] { return preview.edtMileage->isVisible(); }, 20s));
        QApplication::processEvents();
        ASSERT_EQ(fWindow->size(), QSize(1400, 900));
        const struct {
            QLineEdit* Box;
            QString Value;
        } boxes[] = {{preview.edtContact, QStringLiteral("jonathan.sellerman@example.test")},
                     {preview.edtPhoneNumber, QStringLiteral("555-555-0102")},
                     {preview.edtZipCode, QStringLiteral("62701")},
                     {preview.edtMileage, QStringLiteral("123456")}};
        for (const auto& box : boxes) {
            SCOPED_TRACE(box.Box->objectName().toStdString());
            ASSERT_EQ(box.Box->text(), box.Value);
            EXPECT_TRUE(box.Box->isVisible());
            EXPECT_GE(InnerWidth(*box.Box), NeededWidth(*box.Box))
                << "the box is " << box.Box->width() << " wide, the panel " << preview.pnlEntryProps->width();
            // Nothing of the box lies outside the panel or the window.
            EXPECT_EQ(box.Box->visibleRegion().boundingRect(), box.Box->rect());
        }
        SaveScreenshot(*fWindow, landscape ? QStringLiteral("preview-details-landscape")
                                           : QStringLiteral("preview-details-portrait"));
    }
}
