#pragma once

#include "base/async/signal.h"
#include "dealer/web_socket.h"

namespace castora_core::dealer {

class Router;

/// Feeds the router, sends its replies and pings the peer until the connection is lost.
/// `probe` brings the next ping forward.
base::Task<> serve(WebSocket& socket, Router& router, base::Signal probe);

/// Takes leave of the peer, if it answers in time, and ends the connection.
base::Task<> hang_up(WebSocket socket);

} // namespace castora_core::dealer
