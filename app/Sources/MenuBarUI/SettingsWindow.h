#pragma once

#include "MenuBarUI/HostWindow.h"
#include "MenuBarUI/SettingsActions.h"
#include "MenuBarUI/SettingsInputs.h"
#include "Platform/Directions.h"

namespace larkmoor {

class SettingsModel;

/// The window "Larkmoor Settings", 520 points wide. Closing only hides it (`visibleChanged` tells), and it opens
/// again on the same tab. It opens the About tab's links itself. Whichever tab it shows, it stays inside the
/// screen's available area, and what does not fit there scrolls.
class SettingsWindow : public HostWindow {
public:
    SettingsWindow(SettingsActions actions, Directions directions, SettingsTab initialTab = SettingsTab::general);

    /// The window has its new size when this returns.
    void setInputs(SettingsInputs inputs);

private:
    SettingsModel* model_;
};

} // namespace larkmoor
