/*
 * Follows the model in two ways: a change updates the label and the animation's state, and the
 * animation calls back to have the picture drawn anew.
 */
#include "LarkmoorApp/MenuBarMark.h"

#include "LarkmoorApp/Summaries.h"
#include "MenuBarUI/LarkmoorMenuBarIcon.h"

namespace larkmoor {

MenuBarMark::MenuBarMark(AppModel& model, StatusItem& item)
    : model_(model), item_(item), mark_(markState(model.snapshot()), [this] { draw(); }) {
    connect(&model, &AppModel::changed, this, &MenuBarMark::update);
    update();
    draw();
}

void MenuBarMark::update() {
    const QString label = "Larkmoor — " + accessibilitySummary(model_.snapshot());
    // The model also changes for other reasons, so the item is told only when the text differs.
    if (std::exchange(label_, label) != label) {
        item_.setLabel(label);
    }
    mark_.setState(markState(model_.snapshot()));
}

void MenuBarMark::draw() {
    // Captured by value, so the painter does not depend on the animation's later state.
    item_.setPicture([state = mark_.state(), amplitude = mark_.curve().amplitude](int pixelSide, const QColor& ink) {
        return LarkmoorMenuBarIcon::image(state, amplitude, pixelSide, ink);
    });
}

} // namespace larkmoor
