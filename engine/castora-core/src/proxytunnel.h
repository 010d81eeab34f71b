#pragma once

#include "castora_core/apresolve.h"
#include "castora_core/socket.h"

namespace castora_core::proxytunnel {

/// Where the proxy of that URL listens. Whatever the scheme, it is spoken to in plain HTTP.
Result<SocketAddress> address_of(std::string_view url);

/// Judges what has arrived of the answer to CONNECT: true once the tunnel stands, false while more is needed.
Result<bool> tunnel_stands(std::string_view received);

/// Has the proxy at the other end of the stream open a tunnel to the target.
base::Task<Result<>> proxy_connect(socket::Stream& stream, SocketAddress target);

} // namespace castora_core::proxytunnel
