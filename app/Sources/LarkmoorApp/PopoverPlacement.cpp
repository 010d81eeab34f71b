/*
 * Works out where a popover goes and how large it may be, from plain rectangles. Position and room
 * share one test for the direction and one margin, so they agree on the side of the anchor.
 */
#include "LarkmoorApp/PopoverPlacement.h"

namespace larkmoor {
namespace {

constexpr int gap = 6;

bool opensDownwards(const QRect& anchor, const QRect& available) {
    return anchor.center().y() < available.center().y();
}

} // namespace

QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& available) {
    const QRect room = available.adjusted(gap, gap, -gap, -gap);
    // An anchor at x 100, 24 wide, with a popover 300 wide gives 100 - 138 = -38, which the clamp
    // below moves to 6 on a screen starting at 0.
    const int x = anchor.x() + (anchor.width() - size.width()) / 2;
    const int y =
        opensDownwards(anchor, available) ? anchor.y() + anchor.height() + gap : anchor.y() - gap - size.height();
    // The outer max wins when the popover does not fit, which keeps the top left corner visible.
    return {std::max(room.x(), std::min(x, room.x() + room.width() - size.width())),
            std::max(room.y(), std::min(y, room.y() + room.height() - size.height()))};
}

QSize popoverRoom(const QRect& anchor, const QRect& available) {
    const QRect room = available.adjusted(gap, gap, -gap, -gap);
    const int top = room.y();
    // Not QRect::bottom(), which is one less than y plus height.
    const int bottom = room.y() + room.height();
    const int height = opensDownwards(anchor, available) ? bottom - std::max(top, anchor.y() + anchor.height() + gap)
                                                         : std::min(bottom, anchor.y() - gap) - top;
    return {std::max(room.width(), 0), std::max(height, 0)};
}

QRect trayEnd(const QRect& screen, const QRect& available) {
    constexpr int side = 24;
    const int right = screen.x() + screen.width();
    const int bottom = screen.y() + screen.height();
    // The first edge with reserved space wins, in the order top, bottom, left, right.
    if (const int top = available.y() - screen.y(); top > 0) {
        return {right - side, screen.y(), side, top};
    }
    if (const int below = bottom - (available.y() + available.height()); below > 0) {
        return {right - side, bottom - below, side, below};
    }
    if (const int left = available.x() - screen.x(); left > 0) {
        return {screen.x(), bottom - side, left, side};
    }
    if (const int beside = right - (available.x() + available.width()); beside > 0) {
        return {right - beside, bottom - side, beside, side};
    }
    return {right - side, screen.y(), side, side};
}

} // namespace larkmoor
