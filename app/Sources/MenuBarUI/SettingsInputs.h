#pragma once

#include "Domain/OutputRoute.h"
#include "Domain/UpdateStatus.h"
#include "MenuBarUI/DiagnosticsSnapshot.h"
#include "MenuBarUI/SettingsSnapshot.h"

#include <QUrl>

namespace larkmoor {

/// In the order of the strip.
enum class SettingsTab { general, output, spotify, advanced, about };

struct ProductInfo {
    QString version;
    QUrl website;
    /// Without a scheme.
    QString supportEmail;
};

/// Everything the settings window shows.
struct SettingsInputs {
    SettingsSnapshot settings;
    DiagnosticsSnapshot diagnostics;
    UpdateStatus updates;
    ProductInfo product;
    std::vector<LocalAudioDevice> outputs;
    std::vector<AirPlayReceiver> receivers;
    OutputRoute currentRoute;
    /// Trouble that the rest of the window does not show, in sentences.
    QStringList notices;
};

} // namespace larkmoor
