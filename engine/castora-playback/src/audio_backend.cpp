#include "castora_playback/audio_backend.h"

#include <fmt/format.h>

namespace castora_playback {

std::string SinkError::to_string() const {
    constexpr std::array names{"Not Connected", "Connection Refused", "On Write", "Invalid Parameters",
                               "Changing State"};
    return fmt::format("Audio Sink Error {}: {}", names[std::to_underlying(kind)], message);
}

} // namespace castora_playback
