#pragma once

#include "base/async/task.h"
#include "base/bytes.h"
#include "castora_core/error.h"

#include <boost/asio/ip/tcp.hpp>
#include <optional>

namespace castora_core::socket {

using Stream = boost::asio::ip::tcp::socket;

/// The host's addresses in the system's order. A name is looked up off the runtime's thread.
base::Task<Result<std::vector<boost::asio::ip::tcp::endpoint>>> look_up(std::string host, std::uint16_t port);

/// Connects to the host's first address, or has the HTTP proxy at that URL open a tunnel to it.
/// The caller sets the time limit.
base::Task<Result<Stream>> connect(std::string host, std::uint16_t port, std::optional<std::string> proxy);

/// Writes all the bytes, which must belong to the calling task.
base::Task<Result<>> write_all(Stream& stream, base::ByteView bytes);

/// Appends what arrives next; false at the end of the stream. Cancelling loses nothing.
base::Task<Result<bool>> read_more(Stream& stream, base::Bytes& buffer);

} // namespace castora_core::socket
