/*
 * Keeps the state to show and animates the wave's amplitude towards that state's value. curve()
 * joins the current amplitude to the other properties of the state, which therefore switch at
 * once.
 */
#include "MenuBarUI/Drawing/MarkAnimation.h"

namespace larkmoor {

MarkAnimation::MarkAnimation(LarkmoorMarkState state, std::function<void()> redraw)
    : redraw_(std::move(redraw)), state_(state), amplitude_(CrossingCurve::of(state).amplitude) {
    swell_.setDuration(240);
    swell_.setEasingCurve(QEasingCurve::OutQuad);
    QObject::connect(&swell_, &QVariantAnimation::valueChanged, [this](const QVariant& amplitude) {
        // Setting the key values reports one too.
        if (swell_.state() == QAbstractAnimation::Running) {
            amplitude_ = amplitude.toDouble();
            redraw_();
        }
    });
}

void MarkAnimation::setState(LarkmoorMarkState state) {
    if (std::exchange(state_, state) == state) {
        return;
    }
    // Stopped first, so that the report from setting new key values is ignored.
    swell_.stop();
    if (const double target = CrossingCurve::of(state).amplitude; !qFuzzyCompare(target, amplitude_)) {
        // Starts from the amplitude now shown, so a change in mid-movement does not jump.
        swell_.setKeyValues({{0, amplitude_}, {1, target}});
        swell_.start();
    }
    redraw_();
}

void MarkAnimation::finish() {
    // The end value is reported while the animation still runs, so amplitude_ receives it.
    swell_.setCurrentTime(swell_.duration());
}

CrossingCurve MarkAnimation::curve() const {
    CrossingCurve curve = CrossingCurve::of(state_);
    curve.amplitude = amplitude_;
    return curve;
}

} // namespace larkmoor
