#include "platform/RefreshPace.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// At 60 Hz a refresh lasts 16.7 ms; the first paint comes a quarter into its refresh, so its
// refresh ends 12.5 ms after it, and the next one 29.2 ms after it.
TEST(RefreshPace, paintsOnceARefreshCountedFromTheFirstPaint)
{
    const struct {
        std::uint32_t afterFirstPaint;
        bool due;
        int untilTheRefreshAfterNext; // when not due
    } cases[] = {
        {0, false, 30}, {5, false, 25}, {12, false, 18}, {13, true, 0},
        {29, true, 0},  {30, true, 0},  {1000, true, 0},
    };
    for (const auto& c : cases) {
        RefreshPace pace;
        EXPECT_TRUE(pace.paintDue(5000, 60));
        pace.painted(5000, 60);
        EXPECT_EQ(pace.paintDue(5000 + c.afterFirstPaint, 60), c.due) << c.afterFirstPaint;
        if (!c.due) {
            EXPECT_EQ(pace.untilTheRefreshAfterNext(5000 + c.afterFirstPaint, 60),
                      c.untilTheRefreshAfterNext)
                << c.afterFirstPaint;
        }
    }
}

// Changes at the line's rate, each up to 2 ms early or late: every second one is painted, and
// no more than one a refresh, whatever the screen's rate; also across the tick count's wrap.
TEST(RefreshPace, paintsEverySecondOfTwoChangesARefreshThoughTheyComeEarlyOrLate)
{
    const int lateness[] = {0, 2, -2, 1, -1, 2, 2, -2, -2, 0};
    for (const std::uint32_t start : {0u, 0xFFFFFF00u}) {
        RefreshPace pace;
        std::vector<int> painted;
        for (int change = 0; change < 200; ++change) {
            const auto now = start + std::uint32_t(change * 1000 / 120 + lateness[change % 10]);
            if (pace.paintDue(now, 60)) {
                pace.painted(now, 60);
                painted.push_back(change);
            }
        }
        ASSERT_EQ(painted.size(), 100u) << start;
        for (std::size_t index = 0; index < painted.size(); ++index)
            EXPECT_EQ(painted[index], int(2 * index)) << start;
    }
}

} // namespace
