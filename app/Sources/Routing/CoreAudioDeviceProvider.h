#pragma once

#include "Async/Broadcaster.h"
#include "Platform/AudioHardware.h"

#include <memory>

namespace larkmoor {

/// The application's view of this computer's outputs, of which it changes nothing. For the event loop's thread.
class CoreAudioDeviceProvider {
public:
    explicit CoreAudioDeviceProvider(std::unique_ptr<AudioHardware> hardware);

    /// The devices that can play, by name.
    std::vector<LocalAudioDevice> currentDevices() const;
    bool deviceExists(const QString& uid) const { return find(uid).has_value(); }
    std::optional<LocalAudioDevice> systemDefaultOutputForDisplayOnly() const;
    /// The current list, then every change.
    Stream<std::vector<LocalAudioDevice>>& deviceUpdates() { return updates_; }

    AudioHardware& hardware() { return *hardware_; }

private:
    std::optional<LocalAudioDevice> find(const QString& uid) const;
    void publish();

    const std::unique_ptr<AudioHardware> hardware_;
    Broadcaster<std::vector<LocalAudioDevice>> updates_;
};

} // namespace larkmoor
