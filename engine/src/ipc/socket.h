#pragma once

#include "base/async/task.h"
#include "base/descriptor.h"
#include "base/result.h"

#include <filesystem>
#include <memory>

namespace corvane::ipc {

/// A socket that tasks can wait on. The waits move no data, so cancelling one loses nothing.
class PolledSocket {
public:
    static base::Result<PolledSocket> adopt(base::Descriptor socket);
    PolledSocket(PolledSocket&&) noexcept;
    PolledSocket& operator=(PolledSocket&&) noexcept;
    ~PolledSocket();

    int descriptor() const;
    base::Task<> readable();
    base::Task<> writable();

private:
    struct Stream;
    explicit PolledSocket(std::unique_ptr<Stream> stream);

    std::unique_ptr<Stream> stream_;
};

/// A Unix-domain socket that only its owner can reach. Its file goes when it does.
class SocketListener {
public:
    /// Replaces a socket left by an earlier run and refuses any other file. `role` names the socket in errors.
    static base::Result<SocketListener> bind(const std::filesystem::path& path, std::string_view role);
    SocketListener(SocketListener&& other) noexcept;
    ~SocketListener();

    bool replaced_stale_socket() const { return replaced_; }

    /// The next connection, in blocking mode.
    base::Task<base::Result<base::Descriptor>> accept();

private:
    SocketListener(PolledSocket socket, std::filesystem::path path, bool replaced);

    PolledSocket socket_;
    std::filesystem::path path_;
    bool replaced_;
};

} // namespace corvane::ipc
