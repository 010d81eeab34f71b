/*
 * Sorts incoming frames to whoever registered for their URI, and sends the replies to requests.
 * `dispatch` parses a frame; a message goes to the subscribers on its path, a request to the
 * single handler that covers it. Each request travels with a `Responder` holding its key and the
 * reply channel, so the handler can answer later without the router.
 */
#include "dealer/router.h"

#include "base/log.h"
#include "castora_core/dealer/responder.h"
#include "dealer/protocol.h"

namespace castora_core::dealer {
namespace {

constexpr base::Logger logger{"castora_core::dealer"};
constexpr base::Logger manager_logger{"castora_core::dealer::manager"};

} // namespace

// The URIs share one channel: each registration holds a copy of the sender, and the one receiver
// gets the pushes for all of them.
base::Result<base::Receiver<Message>> Router::subscribe(std::initializer_list<std::string_view> uris) {
    auto [sender, receiver] = base::make_channel<Message>();
    for (const auto uri : uris) {
        const auto path = split_uri(uri);
        if (!path) {
            return base::fail(base::Error::invalid_argument("The specified uri is invalid"));
        }
        message_handlers_.insert(*path, sender);
    }
    return std::move(receiver);
}

base::Result<> Router::add_handler(std::string_view uri, base::Sender<PendingRequest> handler) {
    const auto path = split_uri(uri);
    if (!path) {
        return base::fail(base::Error::invalid_argument(fmt::format("The specified uri {} is invalid", uri)));
    }
    return request_handlers_.insert(*path, std::move(handler));
}

// A handler counts if it sits on the path or above it; a subscriber counts below the path as well.
bool Router::handles(std::string_view uri) const {
    const auto path = split_uri(uri);
    return path && (request_handlers_.get(*path) || message_handlers_.contains(*path));
}

void Router::dispatch(std::string_view frame, const base::Sender<std::string>& replies) {
    auto parsed = parse_frame(frame);
    if (!parsed) {
        logger.warn("Message couldn't be parsed: {}. Message was {:.1000}", parsed.error().message, frame);
    } else if (auto* push = std::get_if<WebsocketMessage>(&*parsed)) {
        dispatch_message(std::move(*push));
    } else {
        dispatch_request(std::get<WebsocketRequest>(*parsed), replies);
    }
}

void Router::dispatch_message(WebsocketMessage push) {
    auto payload = push.handle_payload();
    if (!payload) {
        logger.warn("failure during data parsing for {}: {}", push.uri, payload.error());
        return;
    }
    const Message message{std::move(push.uri), std::move(push.headers), std::move(*payload)};
    // The path consists of views into `message.uri`, so it is split only after the URI has been
    // moved to its final place.
    const auto path = split_uri(message.uri);
    if (!path || !message_handlers_.retain(*path, [&](const auto& subscriber) { return subscriber.send(message); })) {
        logger.debug("No subscriber for msg.uri: {}", message.uri);
    }
}

void Router::dispatch_request(const WebsocketRequest& incoming, const base::Sender<std::string>& replies) {
    logger.trace("dealer request {}", incoming.message_ident);
    auto request = incoming.handle_payload();
    if (!request) {
        logger.warn("request payload handling failed because of {}", request.error());
        return;
    }
    // Replies failure by itself unless a handler takes it.
    PendingRequest pending{std::move(*request), Responder(incoming.key, replies)};
    if (const auto path = split_uri(incoming.message_ident); !path) {
        logger.warn("Dealer request with invalid message_ident: {}", incoming.message_ident);
    } else if (const auto* handler = request_handlers_.get(*path); !handler) {
        logger.warn("No handler for message_ident: {}", incoming.message_ident);
    } else if (!handler->send(std::move(pending))) {
        manager_logger.error("failed sending dealer request channel closed");
    }
}

void Responder::send_reply(Reply reply) {
    // Taking the key out makes the reply happen once; later calls find none and return.
    const auto key = std::exchange(key_, std::nullopt);
    if (!key) {
        return;
    }
    // Indexed by the value of `Reply`, so the names must stay in the order of its enumerators.
    constexpr std::array names{"Success", "Failure", "Unanswered"};
    manager_logger.debug("replying to ws request: {}", names.at(std::to_underlying(reply)));
    // An unanswered request is logged and its key is used up, but no frame is sent.
    if (reply != Reply::Unanswered && !frames_.send(reply_frame(*key, reply == Reply::Success))) {
        logger.warn("Wasn't able to reply to dealer request: channel closed");
    }
}

} // namespace castora_core::dealer
