/*
 * Maps state names to the animated mark and back, and draws its current curve as wide as the item.
 */
#include "MenuBarUI/Items/LarkmoorMark.h"

#include <QQmlInfo>

#include <utility>

namespace larkmoor {
namespace {

// The order must match LarkmoorMarkState, because positions in this list are cast to it.
QStringList stateNames() {
    return {"idle", "connecting", "connected", "playing", "issue"};
}

} // namespace

QString LarkmoorMark::markState() const {
    return stateNames().at(std::to_underlying(mark_.state()));
}

void LarkmoorMark::setMarkState(const QString& name) {
    const auto index = stateNames().indexOf(name);
    if (index < 0) {
        qmlWarning(this) << "no state named " << name;
        return;
    }
    mark_.setState(static_cast<LarkmoorMarkState>(index));
    // A state set while the view is still being built is finished at once.
    if (!isComponentComplete()) {
        mark_.finish();
    }
}

void LarkmoorMark::paint(QPainter* painter) {
    mark_.curve().draw(*painter, width(), color_);
}

} // namespace larkmoor
