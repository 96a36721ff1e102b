// The main window's own size rules: the smallest size follows what its contents need but never
// exceeds the screen; unmaximised it opens at most of the screen's free area, capped, and never
// below its smallest size.
#include "uMainLayout.h"

#include <gtest/gtest.h>

TEST(MainWindowSizes, DefaultSizeIsMostOfTheScreenUpToACapAndNeverBelowTheMinimum) {
    struct TCase {
        const char* Name;
        QSize Available;
        QSize Minimum;
        QSize Expected;
    };
    const TCase cases[] = {
        {"large screen: the cap", {2560, 1400}, {900, 600}, {1400, 900}},
        {"Xvfb's 1280 x 1024", {1280, 1024}, {900, 600}, {1152, 900}},
        {"just below the cap", {1555, 999}, {900, 600}, {1399, 899}},
        {"exactly at the cap", {1556, 1000}, {900, 600}, {1400, 900}},
        {"small screen, the minimum wins", {1024, 700}, {980, 640}, {980, 640}},
        {"minimum equal to the share", {1000, 700}, {900, 630}, {900, 630}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(DefaultWindowSize(c.Available, c.Minimum), c.Expected) << c.Name;
    }
}

TEST(MainWindowSizes, MinimumIsWhatTheContentsNeedUpToTheScreen) {
    EXPECT_EQ(MinimumWindowSize({1050, 640}, {1920, 1080}), QSize(1050, 640));
    EXPECT_EQ(MinimumWindowSize({1920, 1080}, {1920, 1080}), QSize(1920, 1080));
    EXPECT_EQ(MinimumWindowSize({1050, 640}, {1024, 600}), QSize(1024, 600));
}
