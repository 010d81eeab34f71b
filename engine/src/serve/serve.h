#pragma once

#include "base/async/task.h"
#include "base/result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace corvane::airplay {
class PairingStore;
} // namespace corvane::airplay

namespace corvane {

struct ServeOptions {
    std::filesystem::path control_socket;
    bool exit_on_disconnect = false;
    bool exit_with_parent = false;
    /// The process that launched us, when it says so: the parent may have ended before we looked.
    std::optional<pid_t> parent_pid;
    /// Without both of these there is no Spotify session.
    std::optional<std::filesystem::path> audio_socket;
    std::optional<std::filesystem::path> cache_dir;
    std::string device_name = "Larkmoor";
    std::uint16_t oauth_port = 5588;
};

/// Serves one control client at a time until it is told to end. Everything but the connection
/// outlives a client, so the application can reconnect without losing playback.
base::Task<base::Result<>> serve(ServeOptions options, std::shared_ptr<airplay::PairingStore> pairings);

} // namespace corvane
