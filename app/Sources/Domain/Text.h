#pragma once

#include <QString>

namespace larkmoor {

/// The first `count` characters as a reader counts them, so that none is cut in two.
QString leadingCharacters(const QString& text, int count);

} // namespace larkmoor
