// The helper that closes the program's window in the program's own tests, on a virtual X server where
// other windows come and go all the time, as the program's do at start (its splash, hidden surfaces):
// it finds a window that shows late or is named after it shows, and when none shows it waits its
// whole time and says what the display held, rather than ending at the first window that vanished
// under it (which looked just like a program that never showed its window).
#include "VirtualDisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <ostream>

namespace {

struct TCloserCase {
    const char* Name;
    int ChurnSeconds;
    const char* Title; // of the window to close; none: no window of its own
    int ShowAfterMs;   // from the start
    int TitleAfterMs;  // from the showing
    int CloserSeconds;
    int CloserExitCode;
};

std::ostream& operator<<(std::ostream& aStream, const TCloserCase& aCase) {
    return aStream << aCase.Name;
}

class X11CloseWindowPeer : public testing::TestWithParam<TCloserCase> {};

TEST_P(X11CloseWindowPeer, FindsTheWindowAmongWindowsThatComeAndGo) {
    const TCloserCase& row = GetParam();
    TVirtualDisplay display;
    ASSERT_FALSE(display.Display().isEmpty()) << "Xvfb did not start: install the package xvfb";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.Display());

    QProcess churn;
    churn.setProcessEnvironment(environment);
    QStringList arguments{QString::number(row.ChurnSeconds)};
    if (row.Title != nullptr) {
        arguments << QString::fromLatin1(row.Title) << QString::number(row.ShowAfterMs)
                  << QString::number(row.TitleAfterMs);
    }
    churn.start(QStringLiteral(QV_X11_WINDOW_CHURN), arguments);
    ASSERT_TRUE(churn.waitForStarted(10000));
    QProcess closer;
    closer.setProcessEnvironment(environment);
    QElapsedTimer elapsed;
    elapsed.start();
    closer.start(QStringLiteral(QV_X11_CLOSE_WINDOW),
                 {QStringLiteral("Quorvane"), QString::number(row.CloserSeconds)});
    ASSERT_TRUE(closer.waitForFinished((row.CloserSeconds + 10) * 1000));
    const QString said = QString::fromLatin1(closer.readAllStandardError());
    EXPECT_EQ(closer.exitCode(), row.CloserExitCode) << said.toStdString();
    ASSERT_TRUE(churn.waitForFinished(30000));
    if (row.CloserExitCode == 0) {
        EXPECT_TRUE(QString::fromLatin1(closer.readAllStandardOutput()).startsWith(QStringLiteral("SHOWN ")));
        EXPECT_EQ(churn.exitCode(), 0) << "the window was not asked to close";
    } else {
        // It waited its whole time, then listed the display's windows.
        EXPECT_GE(elapsed.elapsed(), row.CloserSeconds * 1000LL) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("no shown window titled \"Quorvane\"")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("the top-level windows:"))) << said.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, X11CloseWindowPeer,
    testing::Values(TCloserCase{"ShownAndNamedAtOnce", 20, "Quorvane", 0, 0, 15, 0},
                    TCloserCase{"ShownLateAndNamedAfterShowing", 20, "Quorvane", 1500, 700, 15, 0},
                    TCloserCase{"NamedOtherwise", 6, "Quorvane - other", 0, 0, 3, 1},
                    TCloserCase{"NoWindowOfItsOwn", 6, nullptr, 0, 0, 3, 1}),
    [](const testing::TestParamInfo<TCloserCase>& aInfo) { return std::string(aInfo.param.Name); });

} // namespace
