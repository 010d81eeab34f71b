#pragma once

#include "MenuBarUI/PopoverActions.h"
#include "MenuBarUI/SettingsActions.h"

#include <QStringList>

namespace larkmoor {

/// Actions that only note their name and argument, as in "seek 5000".
class ActionLog {
public:
    PopoverActions popover();
    SettingsActions settings();

    /// Returns, and forgets, the calls so far, joined by commas.
    QString take() { return std::exchange(calls_, {}).join(", "); }

private:
    QStringList calls_;
};

} // namespace larkmoor
