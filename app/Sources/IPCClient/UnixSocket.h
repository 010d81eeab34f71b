#pragma once

#include "Async/FileDescriptor.h"

#include <QString>

#include <expected>
#include <optional>

namespace larkmoor::UnixSocket {

/// The longest path, in bytes, that fits a socket address on every system.
inline constexpr qsizetype pathLimit = 103;

struct PathTooLong {
    qsizetype length;
    qsizetype limit;
    bool operator==(const PathTooLong&) const = default;
};

struct ConnectFailed {
    int errorNumber;
    bool operator==(const ConnectFailed&) const = default;
};

std::expected<void, PathTooLong> checkPath(const QString& path);

/// A new stream socket that does not block; none, with `errno` set, if the system has none to give.
FileDescriptor open();

/// Never waits: a listener whose queue is full counts as a failure.
std::expected<void, ConnectFailed> connect(const FileDescriptor& socket, const QString& path);

/// The process that listens at the other end of a connected socket, as it was when it began to listen.
std::optional<qint64> listenerProcessID(const FileDescriptor& socket);

} // namespace larkmoor::UnixSocket
