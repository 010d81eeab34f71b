#pragma once

#include "MenuBarUI/Drawing/CrossingCurve.h"

#include <QVariantAnimation>

#include <functional>

namespace larkmoor {

/// The mark as it goes from state to state: its wave grows and shrinks smoothly, and all else changes at once.
class MarkAnimation {
public:
    /// `redraw` is called whenever the mark looks different.
    MarkAnimation(LarkmoorMarkState state, std::function<void()> redraw);

    void setState(LarkmoorMarkState state);
    /// Skips what is left of the movement.
    void finish();

    LarkmoorMarkState state() const { return state_; }
    CrossingCurve curve() const;

private:
    std::function<void()> redraw_;
    LarkmoorMarkState state_;
    double amplitude_;
    QVariantAnimation swell_;
};

} // namespace larkmoor
