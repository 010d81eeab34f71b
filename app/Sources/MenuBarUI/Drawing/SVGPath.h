#pragma once

#include <QPainterPath>

#include <string_view>

namespace larkmoor::SVGPath {

/// The path that SVG path data describes, every coordinate multiplied by `scale`. Malformed data ends the
/// parse: the result is the path up to there.
QPainterPath parse(std::string_view data, double scale);

} // namespace larkmoor::SVGPath
