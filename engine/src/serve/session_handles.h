#pragma once

#include "base/async/channel.h"
#include "base/async/signal.h"
#include "ipc/protocol.h"
#include "spotify/engine_command.h"

namespace corvane {

/// The serve loop's ends of its links to the session task.
struct SessionHandles {
    base::Sender<spotify::EngineCommand> commands;
    base::Receiver<ipc::Envelope> events;
    base::Signal connection_check;
};

} // namespace corvane
