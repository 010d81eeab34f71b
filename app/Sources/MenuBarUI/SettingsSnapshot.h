#pragma once

#include "Domain/VolumeKeys.h"

#include <QString>

#include <optional>

namespace larkmoor {

/// The settings as they are stored or in force. The defaults stand in until they have been read.
struct SettingsSnapshot {
    QString deviceName = "Larkmoor";
    bool launchAtLogin = false;
    bool verboseDiagnostics = false;
    VolumeKeyShortcutState volumeKeyShortcut = VolumeKeyShortcutState::off;
    VolumeKeyModifier volumeKeyModifier = defaultVolumeKeyModifier;
    /// The name of the remembered output.
    std::optional<QString> preferredOutputName;
    bool hasStoredCredentials = false;
    QString accountSummary = "Not connected";

    bool operator==(const SettingsSnapshot&) const = default;
};

} // namespace larkmoor
