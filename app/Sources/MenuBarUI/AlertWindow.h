#pragma once

#include "MenuBarUI/HostWindow.h"

namespace larkmoor {

/// An application-modal message with the one button "OK". That button and Escape close it.
class AlertWindow : public HostWindow {
public:
    AlertWindow(const QString& message, const QString& detail);
};

} // namespace larkmoor
