/*
 * Sorts a sink by substring tests on its properties and its driver name. The order matters, as the
 * first match decides; a sink that matches none is `other`.
 */
#include "Platform/Linux/PulseAudio/SinkTransport.h"

namespace larkmoor {

AudioTransport sinkTransport(const std::string& driver, const std::map<std::string, std::string>& properties) {
    const auto has = [&](const char* key, const char* text) {
        const auto found = properties.find(key);
        // A missing property counts as no match, and case matters.
        return found != properties.end() && found->second.contains(text);
    };
    if (has("device.bus", "bluetooth") || has("device.api", "bluez")) {
        return AudioTransport::bluetooth;
    }
    if (has("device.bus", "usb")) {
        return AudioTransport::usb;
    }
    // The kernel calls DisplayPort outputs HDMI as well.
    if (has("device.profile.name", "hdmi") || has("device.profile.name", "HDMI")) {
        return AudioTransport::hdmi;
    }
    if (driver.contains("raop") || has("sess.media", "raop")) {
        return AudioTransport::airPlay;
    }
    // Tested ahead of the virtual sinks: a driver "module-combine-sink.c" with device.class
    // "abstract" is an aggregate.
    if (driver.contains("combine") || properties.contains("combine.mode")) {
        return AudioTransport::aggregate;
    }
    if (has("device.class", "abstract") || has("device.class", "filter") || has("node.virtual", "true") ||
        has("factory.name", "null-audio-sink")) {
        return AudioTransport::virtual_;
    }
    if (has("device.form_factor", "internal") || has("device.form-factor", "internal")) {
        return AudioTransport::builtIn;
    }
    return AudioTransport::other;
}

} // namespace larkmoor
