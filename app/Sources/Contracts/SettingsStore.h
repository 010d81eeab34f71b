/*
 * Sets out, as pairs of a pure virtual getter and setter, what the application remembers between
 * launches. How and where the values are kept is left to the implementing class.
 */
#pragma once

#include "Contracts/PersistedRoute.h"
#include "Domain/VolumeKeys.h"

namespace larkmoor {

/// The user's choices, kept across launches. For the event loop's thread.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    /// The name shown in Spotify.
    virtual QString deviceDisplayName() const = 0;
    virtual void setDeviceDisplayName(const QString& name) = 0;

    // Optional in both directions, so that having no preferred route is a value of its own, which
    // can be read and set.
    virtual std::optional<PersistedRoute> preferredRoute() const = 0;
    virtual void setPreferredRoute(const std::optional<PersistedRoute>& route) = 0;

    // An empty result differs from 0.0, so test for a value before using it.
    virtual std::optional<float> preferredVolume() const = 0;
    virtual void setPreferredVolume(std::optional<float> volume) = 0;

    virtual bool launchAtLogin() const = 0;
    virtual void setLaunchAtLogin(bool enabled) = 0;

    virtual bool verboseDiagnostics() const = 0;
    virtual void setVerboseDiagnostics(bool enabled) = 0;

    virtual bool volumeKeyShortcut() const = 0;
    virtual void setVolumeKeyShortcut(bool enabled) = 0;

    virtual VolumeKeyModifier volumeKeyModifier() const = 0;
    virtual void setVolumeKeyModifier(VolumeKeyModifier modifier) = 0;

    virtual bool hasCompletedOnboarding() const = 0;
    virtual void setHasCompletedOnboarding(bool completed) = 0;
};

} // namespace larkmoor
