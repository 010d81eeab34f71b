#pragma once

#include "LarkmoorApp/AppModel.h"
#include "MenuBarUI/SettingsWindow.h"

namespace larkmoor {

/// Keeps the one settings window from its first opening on, and the diagnostics fresh while it is open.
class SettingsWindowPresenter {
public:
    SettingsWindowPresenter(AppModel& model, SettingsActions actions, Directions directions);

    void setAppearance(Appearance appearance);
    /// Brings the window to the front. It starts on the General tab and then stays on the one it was left on.
    void open();

private:
    void build();

    AppModel& model_;
    const SettingsActions actions_;
    const Directions directions_;
    Appearance appearance_ = Appearance::light;
    std::unique_ptr<SettingsWindow> window_;
};

} // namespace larkmoor
