// What escapes an event handler reaches the exception logger through the application object, an
// error window shows it, and the program goes on; ignored and repeated reports open no window, and
// the number of open error windows is capped.
#include "TestSupport.h"
#include "fException.h"
#include "uExceptionLogger.h"
#include "uExceptions.h"
#include "uShellUiHooks.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Outside any namespace, so its procedure name is plain.
[[gnu::noinline]] void SaveButtonHandlerStep(const QString& aMessage) {
    throw Exception(aMessage);
}

namespace {
using namespace std::chrono_literals;

[[gnu::noinline]] void OnSaveClicked(const QString& aMessage) {
    SaveButtonHandlerStep(aMessage);
    asm volatile("");
}

class ExceptionHandlerGui : public ::testing::Test {
protected:
    void SetUp() override {
        SetUiHooks(fHooks);
        fButton.setObjectName(QStringLiteral("btnSave"));
        QObject::connect(&fButton, &QPushButton::clicked, [this] { OnSaveClicked(fMessage); });
    }
    void TearDown() override {
        ExceptionLogger().SetIgnoredTexts(TExceptionLogger::DefaultIgnoredTexts());
        SetUiHooks(nullptr);
    }

    // Clicks the button whose slot throws aMessage.
    void Click(const QString& aMessage) {
        fMessage = aMessage;
        QTest::mouseClick(&fButton, Qt::LeftButton);
    }

    std::vector<TformException*> VisibleWindows() const {
        std::vector<TformException*> visible;
        for (TformException* window : fHooks->ExceptionWindows()) {
            if (window->isVisible()) {
                visible.push_back(window);
            }
        }
        return visible;
    }

    std::shared_ptr<TShellUiHooks> fHooks = std::make_shared<TShellUiHooks>();
    QPushButton fButton;
    QString fMessage;
};

} // namespace

TEST_F(ExceptionHandlerGui, ExceptionInASlotShowsAnErrorWindowAndTheProgramGoesOn) {
    Click(QStringLiteral("The campaign could not be saved."));
    const auto windows = VisibleWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->memoMessage->toPlainText(), QStringLiteral("The campaign could not be saved."));
    const QString report = windows[0]->DebugInfo();
    EXPECT_TRUE(report.startsWith(QStringLiteral("EXCEPTION TRACER Exception: Exception\r\n"
                                                 "  Message: The campaign could not be saved.\r\n")));
    EXPECT_TRUE(
        report.contains(QStringLiteral(" occured at: \r\n Module: tst_ExceptionHandlerGui / Procedure: "
                                       "SaveButtonHandlerStep(QString const&) / Line:")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Procedure: (anonymous namespace)::OnSaveClicked(")));

    // The event loop runs on: a queued call still arrives, and the next failure is handled too.
    bool later = false;
    const QObject context;
    QTimer::singleShot(0, &context, [&later] { later = true; });
    EXPECT_TRUE(WaitFor([&later] { return later; }, 10s));
    Click(QStringLiteral("Second failure."));
    EXPECT_FALSE(fButton.isDown());
    EXPECT_EQ(VisibleWindows().size(), 2u);
}

TEST_F(ExceptionHandlerGui, IgnoredProcedureAnywhereInTheTraceShowsNoWindow) {
    ExceptionLogger().SetIgnoredTexts({QStringLiteral("Procedure: (anonymous namespace)::OnSaveClicked")});
    Click(QStringLiteral("Harmless."));
    EXPECT_TRUE(VisibleWindows().empty());
    ExceptionLogger().SetIgnoredTexts(TExceptionLogger::DefaultIgnoredTexts());
    Click(QStringLiteral("Not harmless."));
    EXPECT_EQ(VisibleWindows().size(), 1u);
}

TEST_F(ExceptionHandlerGui, RepeatedReportOpensOneWindowAndOpenWindowsAreCapped) {
    // The same failure from the same place, again and again (a timer, say): one window.
    for (int i = 0; i < 3; ++i) {
        Click(QStringLiteral("Repeating failure."));
    }
    ASSERT_EQ(VisibleWindows().size(), 1u);

    for (int i = 0; i < 10; ++i) {
        Click(QStringLiteral("Failure %1.").arg(i));
    }
    EXPECT_EQ(static_cast<int>(VisibleWindows().size()), TShellUiHooks::kMaxErrorWindows);
    EXPECT_EQ(static_cast<int>(fHooks->ExceptionWindows().size()), TShellUiHooks::kMaxErrorWindows);

    // A closed window serves the next report; no further window is made.
    VisibleWindows().front()->close();
    Click(QStringLiteral("After closing one."));
    EXPECT_EQ(static_cast<int>(VisibleWindows().size()), TShellUiHooks::kMaxErrorWindows);
    EXPECT_EQ(static_cast<int>(fHooks->ExceptionWindows().size()), TShellUiHooks::kMaxErrorWindows);
    bool shown = false;
    for (TformException* window : VisibleWindows()) {
        shown = shown || window->memoMessage->toPlainText() == QStringLiteral("After closing one.");
    }
    EXPECT_TRUE(shown);

    // Once the first report's window is closed, the same report opens a window again.
    for (TformException* window : VisibleWindows()) {
        window->close();
    }
    for (int i = 0; i < 2; ++i) {
        Click(QStringLiteral("Repeating failure."));
    }
    EXPECT_EQ(VisibleWindows().size(), 1u);
}
