#include "MenuBarUI/SettingsWindow.h"

#include "MenuBarUI/Settings/SettingsModel.h"

#include <QScreen>

#include <algorithm>

namespace larkmoor {

SettingsWindow::SettingsWindow(SettingsActions actions, Directions directions, SettingsTab initialTab)
    : model_(new SettingsModel(std::move(actions), std::move(directions), initialTab)) {
    setTitle("Larkmoor Settings");
    setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
             Qt::WindowMinimizeButtonHint);
    connect(this, &QWindow::visibleChanged, model_, &SettingsModel::commitDeviceName);
    connect(model_, &SettingsModel::changed, this, &SettingsWindow::fitToView, Qt::QueuedConnection);
    load("Settings/SettingsWindowView", "settings", model_);
    // A taller tab grows the window downwards.
    connect(this, &QWindow::heightChanged, this, &SettingsWindow::keepOnScreen);
}

void SettingsWindow::setInputs(SettingsInputs inputs) {
    model_->setInputs(std::move(inputs));
    fitToView();
}

void SettingsWindow::keepOnScreen() {
    if (!isVisible() || !screen()) {
        return;
    }
    const QRect area = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    // When it is taller than the area, its top stays in sight.
    const QPoint inside(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())),
                        std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    if (inside != frame.topLeft()) {
        setFramePosition(inside);
    }
}

} // namespace larkmoor
