/*
 * Checks the arithmetic that places the popover beside a tray item, measures the room it has
 * there, and guesses where tray items sit when just the screen geometry is known. Each test runs a
 * table of rectangles, written as x, y, width and height, through one function and names the
 * failing case.
 */
#include "LarkmoorApp/PopoverPlacement.h"

#include <gtest/gtest.h>

namespace larkmoor {
namespace {

TEST(PopoverPlacement, OpensBesideTheItemAndWithinTheScreen) {
    struct Case {
        const char* name;
        QRect anchor;
        QRect available;
        std::pair<int, int> position;
    };
    // The popover is 360 by 300 and keeps 6 pixels from the edges. For the top panel, x is 600 +
    // 12 - 180 = 432 and y is 28 + 6 = 34. In the corner, x would be 1086 but is held at 1280 -
    // 360 - 6 = 914. When it cannot fit, the top left margin wins.
    const Case cases[]{
        {"top panel", {600, 2, 24, 24}, {0, 28, 1280, 772}, {432, 34}},
        {"bottom panel, in the corner", {1254, 774, 24, 24}, {0, 0, 1280, 772}, {914, 466}},
        {"a panel that reserves no room", {2, 2, 24, 24}, {0, 0, 1280, 800}, {6, 32}},
        {"side panel", {2, 700, 24, 24}, {48, 0, 1232, 800}, {54, 394}},
        {"second screen", {-30, 102, 24, 24}, {-1920, 128, 1920, 1052}, {-366, 134}},
        {"too small a screen", {300, 250, 24, 24}, {0, 0, 340, 248}, {6, 6}},
    };
    for (const Case& each : cases) {
        const QPoint position = popoverPosition(each.anchor, {360, 300}, each.available);
        EXPECT_EQ(std::pair(position.x(), position.y()), each.position) << each.name;
    }
}

TEST(PopoverPlacement, HasRoomOnlyOnTheSideWhereItOpens) {
    struct Case {
        const char* name;
        QRect anchor;
        QRect available;
        QSize room;
    };
    // Width loses both margins: 1280 - 12 = 1268. Height runs from the item to the far margin:
    // above the side panel's item, 700 - 6 - 6 = 688. Room never goes below zero.
    const Case cases[]{
        {"below a top panel", {600, 2, 24, 24}, {0, 28, 1280, 772}, {1268, 760}},
        {"above a bottom panel", {1254, 774, 24, 24}, {0, 0, 1280, 772}, {1268, 760}},
        {"below a click on a panel that reserves no room", {628, 0, 24, 24}, {0, 0, 1280, 800}, {1268, 764}},
        {"a netbook's panel at 200 %", {488, 0, 24, 14}, {0, 14, 512, 286}, {500, 274}},
        {"above a click low on a side panel", {2, 700, 24, 24}, {48, 0, 1232, 800}, {1220, 688}},
        {"no room at all", {0, 0, 24, 24}, {0, 0, 10, 10}, {0, 0}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(popoverRoom(each.anchor, each.available), each.room) << each.name;
    }
}

TEST(PopoverPlacement, TrayItemsSitAtTheEndOfThePanel) {
    struct Case {
        const char* name;
        QRect screen;
        QRect available;
        QRect end;
    };
    // The panel is the strip of the screen that is not available; the result is its last 24
    // pixels, at the right or the bottom. Without a strip it is a 24 pixel square at the top
    // right.
    const Case cases[]{
        {"top panel", {0, 0, 1280, 800}, {0, 28, 1280, 772}, {1256, 0, 24, 28}},
        {"bottom panel", {0, 0, 1280, 800}, {0, 0, 1280, 752}, {1256, 752, 24, 48}},
        {"left panel", {0, 0, 1280, 800}, {40, 0, 1240, 800}, {0, 776, 40, 24}},
        {"right panel", {0, 0, 1280, 800}, {0, 0, 1236, 800}, {1236, 776, 44, 24}},
        {"none that reserves room", {0, 0, 1280, 800}, {0, 0, 1280, 800}, {1256, 0, 24, 24}},
        {"a screen left of another", {-1920, 100, 1920, 1080}, {-1920, 132, 1920, 1048}, {-24, 100, 24, 32}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(trayEnd(each.screen, each.available), each.end) << each.name;
    }
}

} // namespace
} // namespace larkmoor
