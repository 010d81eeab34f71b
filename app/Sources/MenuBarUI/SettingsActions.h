#pragma once

#include "Domain/OutputRoute.h"
#include "Domain/VolumeKeys.h"

#include <QUrl>

#include <functional>

namespace larkmoor {

/// Everything the user can ask of the settings window. All must be set; each is called on the main thread, should
/// return at once, and may hand the window new inputs before it does. Switches and the name field show what the
/// inputs say, not what was asked for.
struct SettingsActions {
    std::function<void(const QString&)> setDeviceName;
    std::function<void(bool)> setLaunchAtLogin;
    std::function<void(bool)> setVerboseDiagnostics;
    std::function<void(bool)> setVolumeKeyShortcut;
    std::function<void(VolumeKeyModifier)> setVolumeKeyModifier;
    std::function<void()> clearPreferredOutput;
    /// Also called for the output in use when that is not the remembered one, and must then store it.
    std::function<void(const OutputRoute&)> selectRoute;
    std::function<void()> reconnect;
    std::function<void()> signOut;
    std::function<void()> copyDiagnostics;
    std::function<void()> restartEngine;
    std::function<void()> checkForUpdates;
    std::function<void(bool)> setAutomaticUpdateChecks;
    std::function<void()> signIn;
    /// The website or the support address, for the application that handles it.
    std::function<void(const QUrl&)> openAddress;
};

} // namespace larkmoor
