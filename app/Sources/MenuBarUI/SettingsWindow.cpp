/*
 * Joins the model to its view and keeps the window's size in step with what the view shows.
 */
#include "MenuBarUI/SettingsWindow.h"

#include "MenuBarUI/Settings/SettingsModel.h"

namespace larkmoor {

SettingsWindow::SettingsWindow(SettingsActions actions, Directions directions, SettingsTab initialTab)
    : model_(new SettingsModel(std::move(actions), std::move(directions), initialTab)) {
    setTitle("Larkmoor Settings");
    // CustomizeWindowHint drops the default decorations, so only the buttons named here are asked
    // for.
    setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
             Qt::WindowMinimizeButtonHint);
    // Closing the window hides it, which stores a name still being typed.
    connect(this, &QWindow::visibleChanged, model_, &SettingsModel::commitDeviceName);
    // Queued, so the fit runs from the event loop, after the slot that made the change has
    // returned.
    connect(model_, &SettingsModel::changed, this, &SettingsWindow::fitToView, Qt::QueuedConnection);
    load("Settings/SettingsWindowView", "settings", model_);
    keepOnScreen();
}

void SettingsWindow::setInputs(SettingsInputs inputs) {
    model_->setInputs(std::move(inputs));
    fitToView();
}

} // namespace larkmoor
