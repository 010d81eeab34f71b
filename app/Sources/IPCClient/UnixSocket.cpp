/*
 * Wraps the system calls for local stream sockets and returns failures as values that hold the
 * length or errno.
 */
#include "IPCClient/UnixSocket.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>

namespace larkmoor::UnixSocket {

std::expected<void, PathTooLong> checkPath(const QString& path) {
    // Measured in encoded bytes, not characters: in UTF-8 an é takes two. 103 bytes pass and 104
    // do not.
    const qsizetype length = QFile::encodeName(path).size();
    if (length > pathLimit) {
        return std::unexpected(PathTooLong{length, pathLimit});
    }
    return {};
}

FileDescriptor open() {
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

std::expected<void, ConnectFailed> connect(const FileDescriptor& socket, const QString& path) {
    // Repeated here because the copy below has no bound of its own and would overrun sun_path.
    if (!checkPath(path)) {
        return std::unexpected(ConnectFailed{ENAMETOOLONG});
    }
    // The remaining members are zeroed, which leaves the copied path terminated.
    sockaddr_un address{.sun_family = AF_UNIX};
    std::ranges::copy(QFile::encodeName(path), address.sun_path);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::unexpected(ConnectFailed{errno});
    }
    return {};
}

std::optional<qint64> listenerProcessID(const FileDescriptor& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return std::nullopt;
    }
    return credentials.pid;
}

} // namespace larkmoor::UnixSocket
