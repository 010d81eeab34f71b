#pragma once

#include "castora_core/socket.h"
#include "redirect.h"

namespace castora_oauth {

using Listener = boost::asio::ip::tcp::acceptor;

OAuthResult<Listener> bind_listener(const boost::asio::ip::tcp::endpoint& address);

/// Answers requests, side by side, until the expected redirect comes, which is shown the message.
/// Any program or web page can reach the port, so nothing else has a say in the outcome.
base::Task<OAuthResult<std::string>> get_authcode_listener(Listener listener, ExpectedRedirect expected,
                                                           std::string message);

} // namespace castora_oauth
