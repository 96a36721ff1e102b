// Balloon hints off-screen: the balloon window itself, and the main window's fast balloons, start
// hints and new-options notice with their timed removal through the UI-thread queue.
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "uFastBaloonHints.h"
#include "uSynchronizator.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

inline void PrintTo(const QString& aText, std::ostream* aStream) {
    *aStream << '"' << aText.toStdString() << '"';
}

namespace {
using namespace std::chrono_literals;

QWidget* MakePanel(QWidget& aParent, const QString& aName, const QString& aCaption) {
    auto* panel = new QLabel(aCaption, &aParent);
    panel->setObjectName(aName);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFixedHeight(100);
    return panel;
}

// Saves the balloon as a display without a compositor shows it over a desktop: only the pixels of
// its shape (QV_SCREENSHOTS).
void SaveShownBalloon(TBalloonTip& aTip, const QString& aName) {
    QImage desktop(aTip.size() + QSize(16, 16), QImage::Format_RGB32);
    desktop.fill(QColor(0x3a, 0x6e, 0xa5));
    {
        QPainter painter(&desktop);
        painter.translate(8, 8);
        if (!aTip.mask().isEmpty()) {
            painter.setClipRegion(aTip.mask());
        }
        painter.drawImage(0, 0, aTip.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
    QLabel picture;
    picture.setPixmap(QPixmap::fromImage(desktop));
    picture.resize(desktop.size());
    SaveScreenshot(picture, aName);
}

class BalloonHintGui : public ::testing::Test {
protected:
    void SetUp() override {
        fWindow.setObjectName(QStringLiteral("formMain"));
        auto* layout = new QVBoxLayout(&fWindow);
        layout->addSpacing(60);
        fLocations = MakePanel(fWindow, QStringLiteral("cpLocations"), QStringLiteral("Locations"));
        fCategories = MakePanel(fWindow, QStringLiteral("cpCategories"), QStringLiteral("Categories"));
        fMoreOptions = MakePanel(fWindow, QStringLiteral("cpMoreOptions"), QStringLiteral("More Options"));
        layout->addWidget(fLocations);
        layout->addSpacing(50);
        layout->addWidget(fCategories);
        layout->addSpacing(50);
        layout->addWidget(fMoreOptions);
        fWindow.setGeometry(40, 40, 360, 520);
        fWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fWindow));
    }

    // The spot 20 pixels above the centre of a panel's top edge, on the screen.
    static QPoint AbovePanel(QWidget* aPanel) {
        return aPanel->mapToGlobal(QPoint(aPanel->width() / 2, -20));
    }
    // Runs queued calls until the queue has no more than aCount left.
    static bool QueueDrainsTo(int aCount) {
        return WaitFor([aCount] { return Synch().QueueCount() <= aCount; }, 5000ms);
    }

    QWidget fWindow;
    QWidget* fLocations = nullptr;
    QWidget* fCategories = nullptr;
    QWidget* fMoreOptions = nullptr;
};

} // namespace

TEST_F(BalloonHintGui, TheStemStandsOnThePointBelowOrAboveAsTheScreenAllows) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct TCase {
        QPoint Point;
        bool StemUp;
    };
    const TCase cases[] = {
        {QPoint(200, 150), true},
        // Too near the bottom for the bubble below: above it.
        {QPoint(200, screen.bottom() - 10), false},
        // Near the right edge the bubble moves left; the stem stays on the point.
        {QPoint(screen.right() - 20, 150), true},
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TBalloonTip> tip(ShowBaloonHint(c.Point, fLocations, QStringLiteral("Title"),
                                                        TTI_INFO, QStringLiteral("Some text")));
        EXPECT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->parentWidget(), &fWindow);
        EXPECT_EQ(tip->ToolWindow(), fLocations);
        EXPECT_EQ(tip->StemPoint(), c.Point);
        EXPECT_EQ(tip->StemUp(), c.StemUp);
        const QRect frame = tip->geometry();
        EXPECT_EQ(c.StemUp ? frame.top() : frame.bottom(), c.Point.y());
        EXPECT_TRUE(frame.left() <= c.Point.x() && c.Point.x() <= frame.right());
        EXPECT_LE(frame.right(), screen.right() + 1);
        // The tip of the stem is painted where the point is.
        const QImage painted = tip->grab().toImage();
        const QPoint tipInside = tip->mapFromGlobal(c.Point) + QPoint(0, c.StemUp ? 2 : -2);
        EXPECT_GT(qAlpha(painted.pixel(tipInside)), 0);
        EXPECT_FALSE(tip->isActiveWindow());
    }
}

TEST_F(BalloonHintGui, TitleIconTextAndTheCloseButton) {
    TBalloonTip* raw = ShowBaloonHint(AbovePanel(fLocations), fLocations, QString(300, QLatin1Char('T')),
                                      TTI_WARNING, QStringLiteral("line one\r\nline two"));
    auto handle = std::make_unique<TBaloonHintHandle>(raw, QStringLiteral("line one"));
    ASSERT_EQ(handle->Handle(), raw);
    EXPECT_EQ(raw->Title().size(), TBalloonTip::cMaxTitleLength);
    EXPECT_EQ(raw->Icon(), TTI_WARNING);
    EXPECT_EQ(raw->Text(), QStringLiteral("line one\nline two"));
    SetToolTipTitle(raw, TTI_ERROR_LARGE, QStringLiteral("Short title"));
    EXPECT_EQ(raw->Title(), QStringLiteral("Short title"));
    EXPECT_EQ(raw->Icon(), TTI_ERROR_LARGE);

    // The close button hides the balloon; the handle still owns it.
    QSignalSpy closed(raw, &TBalloonTip::Closed);
    QTest::mouseClick(raw, Qt::LeftButton, {}, raw->CloseButtonRect().center());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(raw->isVisible());
    const QPointer<TBalloonTip> watch(raw);
    handle.reset();
    EXPECT_TRUE(watch.isNull());
}

TEST_F(BalloonHintGui, PicturesOfBalloons) {
    std::unique_ptr<TBalloonTip> titled(ShowBaloonHint(
        AbovePanel(fCategories), fCategories, QStringLiteral("Browse categories"), TTI_WARNING,
        QStringLiteral("\"Raw category search\" is when the program browses the categories you have selected "
                       "directly - without using the Craigslist keyword search or other Craigslist search "
                       "settings.")));
    SaveScreenshot(*titled, QStringLiteral("Balloon-title-warning-stem-up"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::unique_ptr<TBalloonTip> plain(
        ShowBaloonHint(QPoint(screen.right() - 40, screen.bottom() - 5), fLocations, QString(), TTI_INFO,
                       QStringLiteral("Choose some locations to search in...")));
    EXPECT_FALSE(plain->StemUp());
    SaveScreenshot(*plain, QStringLiteral("Balloon-info-stem-down"));
}

// Where translucent windows do not show (no compositor: the test's off-screen platform, as an X
// server without a compositing manager), whatever a window leaves transparent shows black. The
// balloon is opaque there and cut to its shape: no pixel it shows outside its outline is black, no
// pixel of the outline is cut away, and its whole text lies inside it.
TEST_F(BalloonHintGui, WithoutACompositorTheBalloonIsCutToItsShapeWithNothingBlackAroundIt) {
    ASSERT_FALSE(TranslucentWindowsShow());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString longText = QStringLiteral(
        "\"Raw category search\" is when the program browses the categories you have selected directly - "
        "without using the Craigslist keyword search or other Craigslist search settings.");
    struct TCase {
        const char* Name;
        QPoint Point;
        QString Title;
        int Icon;
        QString Text;
    };
    const TCase cases[] = {
        {"the first search's hint", AbovePanel(fLocations), QString(), TTI_INFO,
         QStringLiteral("Choose some locations to search in...")},
        {"stem down at the screen's corner", QPoint(screen.right() - 5, screen.bottom() - 5), QString(),
         TTI_INFO, QStringLiteral("And then choose the categories to be searched...")},
        {"title, warning and wrapped text", AbovePanel(fCategories), QStringLiteral("Browse categories"),
         TTI_WARNING, longText},
        {"large icon, two lines, no title", QPoint(screen.left() + 2, 150), QString(), TTI_ERROR_LARGE,
         QStringLiteral("line one\nline two")},
    };
    const auto checkShape = [](TBalloonTip& aTip, const QPoint& aPoint, const std::string& aName) {
        QApplication::processEvents();
        EXPECT_FALSE(aTip.testAttribute(Qt::WA_TranslucentBackground)) << aName;
        const QRegion shown = aTip.mask().isEmpty() ? QRegion(aTip.rect()) : aTip.mask();
        const QPainterPath outline = aTip.Outline();
        // As an X server without a compositor shows the window: each colour without its alpha.
        const QImage image = aTip.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(image.size(), aTip.size()) << aName;
        int blackOutside = 0;
        int cutAway = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const bool isShown = shown.contains(QPoint(x, y));
                if (isShown && !outline.contains(QPointF(x + 0.5, y + 0.5)) && qRed(line[x]) < 0x40 &&
                    qGreen(line[x]) < 0x40 && qBlue(line[x]) < 0x40) {
                    ++blackOutside;
                }
                if (!isShown && outline.contains(QRectF(x, y, 1, 1))) {
                    ++cutAway;
                }
            }
        }
        EXPECT_EQ(blackOutside, 0) << aName;
        EXPECT_EQ(cutAway, 0) << aName;
        // The stem's tip is on the point, inside the window.
        EXPECT_TRUE(aTip.rect().contains(aTip.mapFromGlobal(aPoint))) << aName;
        // The text, as the balloon's font sets it, inside its place, the outline and the window.
        const QRect text =
            QFontMetrics(aTip.font()).boundingRect(aTip.TextRect(), Qt::TextWordWrap, aTip.Text());
        EXPECT_TRUE(aTip.TextRect().contains(text)) << aName;
        EXPECT_TRUE(outline.contains(QRectF(text))) << aName;
        EXPECT_TRUE(shown.contains(text)) << aName;
    };
    for (const TCase& c : cases) {
        std::unique_ptr<TBalloonTip> tip(ShowBaloonHint(c.Point, fLocations, c.Title, c.Icon, c.Text));
        checkShape(*tip, c.Point, c.Name);
        SaveShownBalloon(*tip, QStringLiteral("Balloon-opaque-") + QString::number(&c - cases));
        // A larger font once it is up: the balloon grows to hold its text, its stem still on the point.
        QFont larger = tip->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.6);
        tip->setFont(larger);
        checkShape(*tip, c.Point, std::string(c.Name) + ", larger font");
    }
}

TEST_F(BalloonHintGui, FastBalloonsKeepTheSameTextAndTimedRemovalSparesANewerOne) {
    TFastBaloonHints hints;
    const int queued = Synch().QueueCount();

    hints.ShowFastBaloonHint(fLocations, QStringLiteral("first"), -70, 0, 40);
    TBaloonHintHandle* first = hints.FastBaloonHintHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Handle()->StemPoint(), AbovePanel(fLocations));
    // The same text again: the balloon stays and nothing more is queued.
    hints.ShowFastBaloonHint(fLocations, QStringLiteral("first"), 0, 0, 40);
    EXPECT_EQ(hints.FastBaloonHintHandle(), first);
    EXPECT_EQ(Synch().QueueCount(), queued + 1);

    // Another text replaces it; the first one's removal, when it runs, leaves the new one alone.
    const QPointer<TBalloonTip> firstTip(first->Handle());
    hints.ShowFastBaloonHint(fCategories, QStringLiteral("second"), 0, 0, 400);
    EXPECT_TRUE(firstTip.isNull());
    TBaloonHintHandle* second = hints.FastBaloonHintHandle();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Hint(), QStringLiteral("second"));
    ASSERT_TRUE(QueueDrainsTo(queued + 1));
    EXPECT_EQ(hints.FastBaloonHintHandle(), second);

    // Its own removal takes it down.
    ASSERT_TRUE(QueueDrainsTo(queued));
    EXPECT_EQ(hints.FastBaloonHintHandle(), nullptr);
}

// A window just shown is placed and sized by the desktop after the start hint is made: the balloon
// keeps pointing at its panel when the window moves, and above the panel when the panel grows.
TEST_F(BalloonHintGui, AFastBalloonFollowsItsControlAndWindow) {
    TFastBaloonHints hints;
    hints.SetDurations(60000, 60000);
    TStartHintsState ready;
    ready.HasSearch = true;
    hints.ShowStartHints(true, ready, fCategories, fLocations);
    ASSERT_NE(hints.FastBaloonHintHandle(), nullptr);
    TBalloonTip* tip = hints.FastBaloonHintHandle()->Handle();
    ASSERT_EQ(tip->StemPoint(), AbovePanel(fCategories));

    // The panel grows (a section opening): the stem stays above its top edge.
    fCategories->setFixedHeight(160);
    EXPECT_TRUE(WaitFor([&] { return fCategories->height() == 160; }, 5000ms));
    EXPECT_EQ(tip->StemPoint(), AbovePanel(fCategories));
    const QPoint before = AbovePanel(fCategories);
    fWindow.setGeometry(140, 90, 420, 640);
    EXPECT_TRUE(WaitFor([&] { return AbovePanel(fCategories) != before; }, 5000ms));
    EXPECT_TRUE(WaitFor([&] { return tip->StemPoint() == AbovePanel(fCategories); }, 5000ms))
        << tip->StemPoint().x() << "," << tip->StemPoint().y() << " against " << AbovePanel(fCategories).x()
        << "," << AbovePanel(fCategories).y();
}

TEST_F(BalloonHintGui, StartHintsLeadFromLocationsToCategories) {
    struct TCase {
        const char* Name;
        bool Force;
        TStartHintsState State;
        QString Expected; // the balloon's text afterwards; empty for none
        QWidget* Over;
    };
    TStartHintsState ready;
    ready.HasSearch = true;
    auto with = [ready](auto aChange) {
        TStartHintsState state = ready;
        aChange(state);
        return state;
    };
    const QString locations = QStringLiteral("Choose some locations to search in...");
    const QString categories = QStringLiteral("And then choose the categories to be searched...");
    const TCase cases[] = {
        {"no locations", false, ready, locations, fLocations},
        {"locations only", false, with([](TStartHintsState& s) { s.HasLocations = true; }), categories,
         fCategories},
        {"both", false, with([](TStartHintsState& s) { s.HasLocations = s.HasCategories = true; }), QString(),
         nullptr},
        {"loading", true, with([](TStartHintsState& s) { s.LoadingSearch = true; }), QString(), nullptr},
        {"news page", true, with([](TStartHintsState& s) { s.NewsPageShowing = true; }), QString(), nullptr},
        {"showing", false, with([](TStartHintsState& s) { s.Showing = true; }), QString(), nullptr},
        {"showing, forced", true, with([](TStartHintsState& s) { s.Showing = true; }), locations, fLocations},
        {"criteria hidden", true, with([](TStartHintsState& s) { s.CriteriaHidden = true; }), QString(),
         nullptr},
        {"no tab", true, with([](TStartHintsState& s) { s.HasSearch = false; }), QString(), nullptr},
    };
    for (const TCase& c : cases) {
        TFastBaloonHints hints;
        hints.SetDurations(60000, 60000);
        hints.ShowStartHints(c.Force, c.State, fLocations, fCategories);
        TBaloonHintHandle* shown = hints.FastBaloonHintHandle();
        EXPECT_EQ(shown != nullptr ? shown->Hint() : QString(), c.Expected) << c.Name;
        if (shown != nullptr && c.Over != nullptr) {
            EXPECT_EQ(shown->Handle()->StemPoint(), AbovePanel(c.Over)) << c.Name;
            EXPECT_EQ(shown->Handle()->Icon(), TTI_INFO);
            EXPECT_TRUE(shown->Handle()->Title().isEmpty());
        }
    }

    // Ticking both takes the hint down.
    TFastBaloonHints hints;
    hints.ShowStartHints(false, ready, fLocations, fCategories);
    ASSERT_NE(hints.FastBaloonHintHandle(), nullptr);
    hints.ShowStartHints(false, with([](TStartHintsState& s) { s.HasLocations = s.HasCategories = true; }),
                         fLocations, fCategories);
    EXPECT_EQ(hints.FastBaloonHintHandle(), nullptr);
}

TEST_F(BalloonHintGui, TheNewOptionsBalloonGoesAfterItsTime) {
    TFastBaloonHints hints;
    hints.SetDurations(60000, 50);
    const int queued = Synch().QueueCount();
    hints.ShowNewOptionsBalloon(fMoreOptions);
    hints.ShowNewOptionsBalloon(fMoreOptions);
    ASSERT_EQ(hints.NewOptionsBalloonCount(), 2);
    TBalloonTip* tip = hints.LastNewOptionsBalloon();
    EXPECT_EQ(tip->Text(), QStringLiteral("More options are available..."));
    EXPECT_EQ(tip->StemPoint(), AbovePanel(fMoreOptions));
    EXPECT_EQ(tip->Icon(), TTI_INFO);
    SaveScreenshot(*tip, QStringLiteral("Balloon-new-options"));
    ASSERT_TRUE(QueueDrainsTo(queued));
    EXPECT_EQ(hints.NewOptionsBalloonCount(), 0);
}
