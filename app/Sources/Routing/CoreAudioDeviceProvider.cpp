/*
 * Filters, names and sorts the hardware's outputs, and sends the list on when it changes. Lookups
 * read the hardware afresh through currentDevices(), not the list sent last.
 */
#include "Routing/CoreAudioDeviceProvider.h"

#include "Diagnostics/Log.h"
#include "Routing/NameOrder.h"

#include <algorithm>

namespace larkmoor {

// hardware_ has to be declared before updates_, whose first value is already read from it.
CoreAudioDeviceProvider::CoreAudioDeviceProvider(std::unique_ptr<AudioHardware> hardware)
    : hardware_(std::move(hardware)), updates_(currentDevices()) {
    hardware_->onChange([this] { publish(); });
}

std::vector<LocalAudioDevice> CoreAudioDeviceProvider::currentDevices() const {
    std::vector<LocalAudioDevice> devices = hardware_->outputs();
    std::erase_if(devices, [](const auto& device) { return device.uid.isEmpty() || device.outputChannelCount < 1; });
    for (LocalAudioDevice& device : devices) {
        // Comes before the sorting, so that a nameless device is placed by the uid it is shown
        // with.
        if (device.name.isEmpty()) {
            device.name = device.uid;
        }
    }
    return NameOrder::sorted(devices, NameOrder::alphabetical);
}

std::optional<LocalAudioDevice> CoreAudioDeviceProvider::systemDefaultOutputForDisplayOnly() const {
    // None also when the default output is one that currentDevices() filters out.
    return hardware_->defaultOutputUID().and_then([this](const QString& uid) { return find(uid); });
}

std::optional<LocalAudioDevice> CoreAudioDeviceProvider::find(const QString& uid) const {
    const std::vector<LocalAudioDevice> devices = currentDevices();
    const auto found = std::ranges::find(devices, uid, &LocalAudioDevice::uid);
    return found == devices.end() ? std::nullopt : std::optional(*found);
}

void CoreAudioDeviceProvider::publish() {
    std::vector<LocalAudioDevice> devices = currentDevices();
    // A hardware change may leave the filtered list as it was, and then nothing is sent.
    if (devices != updates_.current()) {
        qCInfo(Log::routeLocal, "Core Audio device list changed (%zu outputs)", devices.size());
        updates_.send(std::move(devices));
    }
}

} // namespace larkmoor
