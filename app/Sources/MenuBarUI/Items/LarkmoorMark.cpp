#include "MenuBarUI/Items/LarkmoorMark.h"

#include "MenuBarUI/Drawing/CrossingCurve.h"

namespace larkmoor {

void LarkmoorMark::paint(QPainter* painter) {
    const auto shown = playing_ ? LarkmoorMarkState::playing : LarkmoorMarkState::connected;
    CrossingCurve::of(shown).draw(*painter, width(), color_);
}

} // namespace larkmoor
