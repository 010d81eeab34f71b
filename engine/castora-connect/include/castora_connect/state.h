#pragma once

#include <cstdint>
#include <string>

namespace castora_connect {

/// How the device appears in Spotify's device list.
struct ConnectConfig {
    std::string name;
    /// A speaker.
    int device_type = 4;
    std::uint16_t initial_volume = 32'767;
    int volume_steps = 64;
    bool is_group = false;
    bool volume_control = true;
};

} // namespace castora_connect
