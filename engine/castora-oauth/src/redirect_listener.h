#pragma once

#include "castora_core/socket.h"
#include "redirect.h"

namespace castora_oauth {

using Listener = boost::asio::ip::tcp::acceptor;

/// Where the browser is sent first, so that its command line, which every user can read, holds nothing of the
/// sign-in: a path of the listener that nobody can guess, which leads on to the sign-in page.
struct Entrance {
    std::string path;
    std::string sign_in_page;
};

OAuthResult<Listener> bind_listener(const boost::asio::ip::tcp::endpoint& address);

/// Answers requests, side by side, until the expected redirect comes, which is shown the message.
/// Any program of any user can reach the port, so only programs of our own user are answered, and nothing else has
/// a say in the outcome.
base::Task<OAuthResult<std::string>> get_authcode_listener(Listener listener, ExpectedRedirect expected,
                                                           Entrance entrance, std::string message);

} // namespace castora_oauth
