#include "LarkmoorApp/MenuBarMark.h"

#include "LarkmoorApp/Summaries.h"
#include "MenuBarUI/Drawing/CrossingCurve.h"
#include "MenuBarUI/LarkmoorMenuBarIcon.h"

namespace larkmoor {

MenuBarMark::MenuBarMark(AppModel& model, StatusItem& item)
    : model_(model), item_(item), state_(markState(model.snapshot())), amplitude_(CrossingCurve::of(state_).amplitude) {
    swell_.setDuration(240);
    swell_.setEasingCurve(QEasingCurve::OutQuad);
    QObject::connect(&swell_, &QVariantAnimation::valueChanged, [this](const QVariant& amplitude) {
        if (swell_.state() == QAbstractAnimation::Running) {
            amplitude_ = amplitude.toDouble();
            draw();
        }
    });
    QObject::connect(&model, &AppModel::changed, &swell_, [this] { update(); });
    update();
    draw();
}

void MenuBarMark::update() {
    const QString label = "Larkmoor — " + accessibilitySummary(model_.snapshot());
    if (std::exchange(label_, label) != label) {
        item_.setLabel(label);
    }
    const LarkmoorMarkState state = markState(model_.snapshot());
    if (std::exchange(state_, state) == state) {
        return;
    }
    swell_.stop();
    if (const double target = CrossingCurve::of(state).amplitude; !qFuzzyCompare(target, amplitude_)) {
        swell_.setKeyValues({{0, amplitude_}, {1, target}});
        swell_.start();
    }
    draw();
}

void MenuBarMark::draw() {
    item_.setPicture([state = state_, amplitude = amplitude_](int pixelSide, const QColor& ink) {
        return LarkmoorMenuBarIcon::image(state, amplitude, pixelSide, ink);
    });
}

} // namespace larkmoor
