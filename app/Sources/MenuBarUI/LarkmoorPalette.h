#pragma once

#include "MenuBarUI/Appearance.h"

#include <QQmlPropertyMap>

namespace larkmoor {

/// Every colour the views draw, by token. QML reads it as `larkmoor.textPrimary`.
class LarkmoorPalette : public QQmlPropertyMap {
public:
    /// Starts light.
    LarkmoorPalette();

    void setAppearance(Appearance appearance);
};

} // namespace larkmoor
