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

} // namespace
} // namespace larkmoor
