#pragma once

#include "ipc/protocol.h"
#include "ipc/socket.h"

namespace corvane::ipc {

/// Why no more can be read from a client.
struct ControlReadError {
    enum class Kind { Disconnected, Protocol, Io };

    const std::string& to_string() const { return text; }

    Kind kind;
    std::string text;
};

/// One client of the control socket.
class ControlConnection {
public:
    explicit ControlConnection(PolledSocket socket) : socket_(std::move(socket)) {}

    /// The envelope of the next command. Cancelling loses nothing.
    base::Task<base::Result<Envelope, ControlReadError>> read_command();

    /// Writes one frame. The error's kind is `Aborted` when the client has gone, and `FailedPrecondition`
    /// when the event does not fit a frame, in which case nothing was written.
    base::Task<base::Result<>> send_event(const Envelope& event);

private:
    PolledSocket socket_;
    base::Bytes received_;
};

class ControlServer {
public:
    static base::Result<ControlServer> bind(const std::filesystem::path& path);

    base::Task<base::Result<ControlConnection>> accept();

private:
    explicit ControlServer(SocketListener listener) : listener_(std::move(listener)) {}

    SocketListener listener_;
};

} // namespace corvane::ipc
