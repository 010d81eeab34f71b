#include "dealer/connection.h"

#include "base/async/select.h"
#include "base/log.h"
#include "dealer/protocol.h"
#include "dealer/router.h"
#include "dealer/timing.h"

namespace castora_core::dealer {
namespace {

using base::Task;

constexpr base::Logger logger{"castora_core::dealer"};

Task<> receive(WebSocket& socket, Router& router, base::Sender<std::string> replies) {
    while (true) {
        const auto frame = co_await socket.read(max_message_size);
        if (!frame) {
            logger.warn("Websocket connection failed: {}", frame.error().message);
            co_return;
        }
        switch (frame->kind) {
        case WebSocket::Frame::Kind::Text: router.dispatch(frame->text, replies); break;
        case WebSocket::Frame::Kind::Binary: logger.info("Received invalid binary message"); break;
        case WebSocket::Frame::Kind::Oversized:
            logger.warn("Dropped a message of more than {} bytes", max_message_size);
            break;
        case WebSocket::Frame::Kind::Closed: logger.debug("Websocket connection closed."); co_return;
        }
    }
}

Task<> send(WebSocket& socket, base::Receiver<std::string> replies) {
    while (auto reply = co_await replies.recv()) {
        if (const auto written = co_await socket.write(std::move(*reply)); !written) {
            logger.warn("Dealer finished with an error: {}", written.error().message);
            co_return;
        }
    }
}

Task<> keep_alive(WebSocket& socket, base::Signal probe) {
    auto next_ping = base::now();
    do {
        if (const auto [probed, due] = co_await base::first_of(probe.wait(), base::sleep_until(next_ping)); probed) {
            logger.debug("Probing the dealer connection");
        }
        next_ping = base::now() + timing::ping_interval;
        socket.ping();
        logger.trace("Sent ping");
        co_await base::sleep_for(timing::pong_timeout);
    } while (socket.pong_received());
    logger.warn("Websocket peer does not respond.");
}

} // namespace

Task<> serve(WebSocket& socket, Router& router, base::Signal probe) {
    auto replies = base::make_channel<std::string>();
    co_await base::first_of(receive(socket, router, std::move(replies.sender)),
                            send(socket, std::move(replies.receiver)), keep_alive(socket, std::move(probe)));
    logger.debug("Dropping receive task");
}

Task<> hang_up(WebSocket socket) {
    if (const auto closed = co_await base::timeout(timing::close_timeout, socket.close()); !closed || !*closed) {
        logger.warn("Error while closing websocket: {}", closed ? closed->error().message : "the peer is silent");
    }
    logger.debug("Dropping send task");
}

} // namespace castora_core::dealer
