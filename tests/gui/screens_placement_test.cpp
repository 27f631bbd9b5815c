// The windows on the screen this suite runs on: ctest runs it on several, of the sizes and scales
// the stations have (tests/CMakeLists.txt), on the offscreen platform, under Wine and under a
// window manager on an X server.

#include "app/Unit1.h"
#include "connection/Unit2.h"
#include "platform/WindowPlacement.h"
#include "support/FrameOnScreen.h"
#include "support/ProgramWindows.h"
#include "support/QtPrinters.h"
#include "support/RunEvents.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

using namespace std::chrono_literals;

namespace {

std::string screenOf(const QWidget& window)
{
    const QScreen& screen = *window.screen();
    std::ostringstream text;
    text << "on a screen of ";
    PrintTo(screen.geometry(), &text);
    text << " at " << screen.devicePixelRatio() << ", available ";
    PrintTo(screen.availableGeometry(), &text);
    text << ", frame ";
    PrintTo(window.frameGeometry(), &text);
    return text.str();
}

// Qt gives a window's frame place in whole pixels of the scaled screen, each side rounded from
// the X server's own: at a fractional scale the frame may read one pixel away from its place.
int slackAt(const QWidget& window)
{
    const qreal scale = window.devicePixelRatio();
    return scale == std::floor(scale) ? 0 : 1;
}

bool near(QPoint seen, QPoint meant, int slack)
{
    return std::abs(seen.x() - meant.x()) <= slack && std::abs(seen.y() - meant.y()) <= slack;
}

// Where the rule puts the window, with the frame it got.
QPoint placeByTheRule(const QWidget& window, QPoint designedPosition)
{
    return placeInArea(QRect(designedPosition, window.size()),
                       window.windowHandle()->frameMargins(), window.screen()->availableGeometry());
}

// Shown, framed and placed: a window manager frames a window some time after it is mapped.
bool settlesAt(const QWidget& window, QPoint designedPosition)
{
    return runEventsUntil(
        [&] {
            return window.isVisible() && !window.windowHandle()->frameMargins().isNull() &&
                   near(window.pos(), placeByTheRule(window, designedPosition), slackAt(window));
        },
        5s);
}

void expectOnScreen(const QWidget& window, QPoint designedPosition)
{
    const int slack = slackAt(window);
    const QRect available =
        window.screen()->availableGeometry().adjusted(-slack, -slack, slack, slack);
    const QRect frame = window.frameGeometry();
    const QRect designed(designedPosition, frame.size());
    if (available.contains(designed))
        EXPECT_TRUE(near(frame.topLeft(), designedPosition, slack)) << screenOf(window);
    else if (frame.width() <= available.width() && frame.height() <= available.height())
        EXPECT_TRUE(available.contains(frame)) << screenOf(window);
    else
        EXPECT_TRUE(available.contains(frame.topLeft())) << screenOf(window);
}

class WindowsOnThisScreen : public ::testing::Test {
protected:
    ProgramWindows windows;
};

TEST_F(WindowsOnThisScreen, eachOpensWhollyOnTheScreenAndAtItsDesignedPlaceWhereItFits)
{
    Form1->show();
    ASSERT_TRUE(settlesAt(*Form1, {304, 65})) << screenOf(*Form1);
    expectOnScreen(*Form1, {304, 65});

    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_TRUE(settlesAt(*Form2, {112, 168})) << screenOf(*Form2);
    expectOnScreen(*Form2, {112, 168});
}

TEST_F(WindowsOnThisScreen, aWindowTheOperatorMovedStaysWhereTheyPutIt)
{
    Form1->show();
    ASSERT_TRUE(settlesAt(*Form1, {304, 65})) << screenOf(*Form1);
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    ASSERT_TRUE(settlesAt(*Form2, {112, 168})) << screenOf(*Form2);

    const QPoint putHere = Form2->screen()->availableGeometry().topLeft() + QPoint(5, 7);
    Form2->move(putHere);
    const auto isWhereItWasPut = [&] { return near(Form2->pos(), putHere, slackAt(*Form2)); };
    ASSERT_TRUE(runEventsUntil(isWhereItWasPut, 5s)) << screenOf(*Form2);
    Form2->close();
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    runEventsFor(200ms);
    EXPECT_TRUE(isWhereItWasPut()) << screenOf(*Form2);
}

// Centred: as much room on either side of the frame as on the other, to within what Qt can place.
// At 100 % the two differ by the one pixel that cannot be shared at most. At other scales Qt places
// a window in whole pixels of the scaled screen and reports the frame's margins rounded to them
// too (openbox's border of one pixel is two thirds of one at 150 %, and reported as a whole one),
// so the frame the program centres may be a scaled pixel wider than the one drawn: the two may
// differ by two of those, 2 x scale pixels of the screen's.
bool isCentred(const FrameOnScreen& seen, qreal scale)
{
    const QRect& frame = seen.frame;
    const QRect& area = seen.available;
    const qreal allowed = scale == 1.0 ? 1.0 : 2 * scale;
    const auto evenly = [allowed](int before, int after) {
        return std::abs(before - after) <= allowed;
    };
    return evenly(frame.left() - area.left(), area.right() - frame.right()) &&
           evenly(frame.top() - area.top(), area.bottom() - frame.bottom());
}

// Every box the program shows, shown as the program shows it.
const struct {
    const char* what;
    std::function<void()> show;
} programBoxes[] = {
    {"the watchdog's warning",
     [] {
         for (int tick = 0; tick <= 10; ++tick)
             Form1->Timer1Timer(Form1->Timer1);
     }},
    {"the error box of a press before any connect",
     [] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); }},
};

TEST_F(WindowsOnThisScreen, everyBoxStandsCentredOnTheScreenFrameIncluded)
{
    Form1->show();
    ASSERT_TRUE(settlesAt(*Form1, {304, 65})) << screenOf(*Form1);
    for (const auto& box : programBoxes) {
        QObject whileThisBox;
        bool shown = false;
        std::optional<FrameOnScreen> seen;
        qreal scale = 1;
        // A shown box runs events: this runs inside it.
        QTimer::singleShot(0, &whileThisBox, [&] {
            QWidget* shownBox = QApplication::activeModalWidget();
            if (!shownBox)
                return;
            shown = true;
            scale = shownBox->devicePixelRatio();
            runEventsUntil(
                [&] {
                    seen = frameOnScreen(*shownBox);
                    return seen && isCentred(*seen, scale);
                },
                5s);
            shownBox->close();
        });
        box.show();
        ASSERT_TRUE(shown) << box.what;
        ASSERT_TRUE(seen) << box.what << ": no frame reported";
        EXPECT_TRUE(isCentred(*seen, scale)) << box.what << ": " << *seen << " at " << scale;
    }
}

} // namespace
