#include "LarkmoorApp/PopoverPlacement.h"

namespace larkmoor {

QPoint popoverPosition(const QRect& anchor, const QSize& size, const QRect& available) {
    constexpr int gap = 6;
    const QRect room = available.adjusted(gap, gap, -gap, -gap);
    const bool opensDownwards = anchor.center().y() < available.center().y();
    const int x = anchor.x() + (anchor.width() - size.width()) / 2;
    const int y = opensDownwards ? anchor.y() + anchor.height() + gap : anchor.y() - gap - size.height();
    return {std::max(room.x(), std::min(x, room.x() + room.width() - size.width())),
            std::max(room.y(), std::min(y, room.y() + room.height() - size.height()))};
}

} // namespace larkmoor
