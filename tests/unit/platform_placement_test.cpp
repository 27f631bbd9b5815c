#include "platform/WindowPlacement.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The main window: designed with its outer top-left corner at 304, 65 and a client area of
// 681 x 416; framed as openbox frames it at 100 %: a title bar of 20 and borders of 1 pixel.
const QRect mainWindow(304, 65, 681, 416);
const QMargins openboxFrame(1, 20, 1, 1);

struct Case {
    const char* what;
    QRect designed;
    QMargins frame;
    QRect available;
    QPoint place;
};

TEST(WindowPlacement, keepsTheDesignedPlaceWhereTheWholeWindowFitsElseMovesTheLeast)
{
    const Case cases[] = {
        {"fits: 1280 x 1024", mainWindow, openboxFrame, {0, 0, 1280, 1024}, {304, 65}},
        {"fits to the last pixel",
         mainWindow,
         openboxFrame,
         {0, 0, 304 + 683, 65 + 437},
         {304, 65}},
        {"one pixel too narrow", mainWindow, openboxFrame, {0, 0, 304 + 682, 1024}, {303, 65}},
        {"off the right: 800 x 600", mainWindow, openboxFrame, {0, 0, 800, 600}, {117, 65}},
        {"off the right: 1280 x 800 at 150 %",
         mainWindow,
         openboxFrame,
         {0, 0, 853, 533},
         {170, 65}},
        {"off the bottom", mainWindow, openboxFrame, {0, 0, 1280, 480}, {304, 43}},
        {"wider than the area: against its left edge",
         mainWindow,
         openboxFrame,
         {0, 0, 640, 512},
         {0, 65}},
        {"larger than the area: its top-left corner",
         mainWindow,
         openboxFrame,
         {0, 0, 640, 400},
         {0, 0}},
        {"on a second screen left of the first, at negative x",
         {-500, 65, 681, 416},
         openboxFrame,
         {-1024, 0, 1024, 768},
         {-683, 65}},
        {"left of the area",
         {-1100, 65, 681, 416},
         openboxFrame,
         {-1024, 0, 1024, 768},
         {-1024, 65}},
        {"a panel on the top: moved up, but no higher than the panel",
         mainWindow,
         openboxFrame,
         {0, 30, 1024, 450},
         {304, 43}},
        {"a panel on the top, the window taller than the rest: below the panel",
         mainWindow,
         openboxFrame,
         {0, 30, 1024, 400},
         {304, 30}},
        {"above the area: below the panel",
         {112, 10, 521, 178},
         openboxFrame,
         {0, 30, 1024, 738},
         {112, 30}},
        {"no frame: the client area alone must fit", mainWindow, {}, {0, 0, 985, 481}, {304, 65}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeInArea(c.designed, c.frame, c.available), c.place) << c.what;
}

struct CentredCase {
    const char* what;
    QSize client;
    QMargins frame;
    QRect available;
    QPoint place;
};

// The watchdog's warning at 100 %: a client area of 500 x 100.
TEST(WindowPlacement, centresABoxFrameIncludedAndKeepsItInTheArea)
{
    const CentredCase cases[] = {
        {"1280 x 1024: as much room left as right, above as below",
         {500, 100},
         openboxFrame,
         {0, 0, 1280, 1024},
         {389, 451}},
        {"a pixel over that cannot be shared goes right and below",
         {501, 101},
         {},
         {0, 0, 1280, 1024},
         {389, 461}},
        {"a panel on the top: centred on the rest",
         {500, 100},
         openboxFrame,
         {0, 30, 1280, 994},
         {389, 466}},
        {"on a second screen left of the first, at negative x",
         {500, 100},
         openboxFrame,
         {-1024, 0, 1024, 768},
         {-763, 323}},
        {"taller than the area: against its top",
         {500, 700},
         openboxFrame,
         {0, 0, 800, 600},
         {149, 0}},
    };
    for (const CentredCase& c : cases)
        EXPECT_EQ(centreInArea(c.client, c.frame, c.available), c.place) << c.what;
}

} // namespace
