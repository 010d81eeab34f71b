#pragma once

#include "audio/router.h"
#include "base/async/channel.h"
#include "base/async/signal.h"
#include "castora_core/config.h"
#include "castora_playback/convert.h"
#include "ipc/audio.h"
#include "ipc/protocol.h"
#include "spotify/engine_command.h"

#include <filesystem>

namespace corvane::spotify {

struct SessionOptions {
    castora_core::SessionConfig config;
    std::string device_name;
    std::filesystem::path cache_dir;
    std::uint16_t oauth_port = 0;
    castora_playback::AudioFormat format = castora_playback::AudioFormat::S16;
};

/// The session task's ends of its links to the rest of the engine. They outlast every session.
struct SessionLinks {
    ipc::AudioWriter writer;
    std::shared_ptr<audio::OutputRouter> router;
    base::Sender<ipc::Envelope> events;
    /// Closed, it counts as `Shutdown`.
    base::Receiver<EngineCommand> commands;
    base::Signal connection_check;
};

} // namespace corvane::spotify
