/*
 * Implements the settings contract on top of a UserDefaults that it borrows. The object holds only
 * that reference and the fallback name, so everything lasting lives in the defaults, and a getter
 * and its setter meet only through their shared key.
 */
#pragma once

#include "Contracts/SettingsStore.h"
#include "Platform/UserDefaults.h"

namespace larkmoor {

/// The settings under their "settings.*" keys. A value of the wrong type reads as if it were absent.
class UserDefaultsSettingsStore final : public SettingsStore {
public:
    /// `defaults` must outlive the store.
    explicit UserDefaultsSettingsStore(UserDefaults& defaults, QString fallbackDeviceName = "Larkmoor");

    QString deviceDisplayName() const override;
    void setDeviceDisplayName(const QString& name) override;
    // Can remove the stored value although it is const, when that value does not parse as a route.
    std::optional<PersistedRoute> preferredRoute() const override;
    void setPreferredRoute(const std::optional<PersistedRoute>& route) override;
    std::optional<float> preferredVolume() const override;
    void setPreferredVolume(std::optional<float> volume) override;
    bool launchAtLogin() const override;
    void setLaunchAtLogin(bool enabled) override;
    bool verboseDiagnostics() const override;
    void setVerboseDiagnostics(bool enabled) override;
    bool volumeKeyShortcut() const override;
    void setVolumeKeyShortcut(bool enabled) override;
    VolumeKeyModifier volumeKeyModifier() const override;
    void setVolumeKeyModifier(VolumeKeyModifier modifier) override;
    bool hasCompletedOnboarding() const override;
    void setHasCompletedOnboarding(bool completed) override;

private:
    void migrateIfNeeded();
    // A flag that was never set reads as false, so a setting that has to start switched on needs a
    // different fallback.
    bool flag(const QString& key) const { return defaults_.get<bool>(key).value_or(false); }

    UserDefaults& defaults_;
    const QString fallbackDeviceName_;
};

} // namespace larkmoor
