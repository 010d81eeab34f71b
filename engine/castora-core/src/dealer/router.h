#pragma once

#include "base/async/channel.h"
#include "castora_core/dealer/message.h"
#include "dealer/maps.h"

namespace castora_core::dealer {

struct PendingRequest;
struct WebsocketMessage;
struct WebsocketRequest;

/// Brings each push to its subscribers and each request to its handler. Destroying it ends their streams.
class Router {
public:
    /// One stream for the pushes to any of the URIs.
    base::Result<base::Receiver<Message>> subscribe(std::initializer_list<std::string_view> uris);
    base::Result<> add_handler(std::string_view uri, base::Sender<PendingRequest> handler);
    bool handles(std::string_view uri) const;

    /// Takes a text frame, and drops it with a warning if it is malformed. A reply goes to `replies`.
    void dispatch(std::string_view frame, const base::Sender<std::string>& replies);

private:
    void dispatch_message(WebsocketMessage push);
    void dispatch_request(const WebsocketRequest& incoming, const base::Sender<std::string>& replies);

    SubscriberMap<base::Sender<Message>> message_handlers_;
    HandlerMap<base::Sender<PendingRequest>> request_handlers_;
};

} // namespace castora_core::dealer
