#pragma once

#include "MenuBarUI/HostWindow.h"
#include "MenuBarUI/SettingsActions.h"
#include "MenuBarUI/SettingsInputs.h"
#include "Platform/Directions.h"

namespace larkmoor {

class SettingsModel;

/// The window "Larkmoor Settings", 520 points wide. Closing only hides it (`visibleChanged` tells), and it opens
/// again on the same tab. It opens the About tab's links itself. Whichever tab it shows, it moves to stay inside the
/// screen's available area, as far as its height allows.
class SettingsWindow : public HostWindow {
public:
    SettingsWindow(SettingsActions actions, Directions directions, SettingsTab initialTab = SettingsTab::general);

    /// The window has its new size when this returns.
    void setInputs(SettingsInputs inputs);

private:
    void keepOnScreen();

    SettingsModel* model_;
};

} // namespace larkmoor
