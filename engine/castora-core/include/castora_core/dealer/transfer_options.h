#pragma once

#include <optional>
#include <string>

namespace castora_core::dealer {

/// How playback is restored on the device that takes it over. Texts, although they read like flags.
struct TransferOptions {
    std::optional<std::string> restore_paused{};
    std::optional<std::string> restore_position{};
    std::optional<std::string> restore_track{};
    std::optional<std::string> retain_session{};
};

} // namespace castora_core::dealer
