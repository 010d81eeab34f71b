#include "dispatch_task.h"

#include "base/async/select.h"
#include "base/log.h"
#include "castora_core/audio_key.h"
#include "castora_core/channel.h"
#include "castora_core/mercury.h"
#include "connection/transport.h"
#include "product_info.h"

#include <fmt/ranges.h>

namespace castora_core {
namespace {

using base::Task;

constexpr base::Logger logger{"castora_core::session"};

Result<std::string_view> utf8_text(base::ByteView payload) {
    if (!base::is_utf8(base::as_text(payload))) {
        return fail(Error::failed_precondition("invalid UTF-8"));
    }
    return base::as_text(payload);
}

} // namespace

Link DispatchTask::start(const SessionWeak& session, std::shared_ptr<Transport> transport) {
    auto [outgoing, queued] = base::make_channel<Packet>();
    return {std::move(outgoing), base::spawn(send_loop(session, transport, std::move(queued))),
            base::spawn(receive_loop(session, std::move(transport)))};
}

DispatchTask::~DispatchTask() {
    logger.debug("drop Dispatch");
}

Task<> DispatchTask::send_loop(SessionWeak session, std::shared_ptr<Transport> transport,
                               base::Receiver<Packet> outgoing) {
    while (const auto packet = co_await outgoing.recv()) {
        if (const auto sent = co_await transport->send(*packet); !sent) {
            logger.error("Access-point send failed: {} (io kind: {})", sent.error().message,
                         base::to_string(sent.error().kind));
            if (const auto owner = session.try_upgrade()) {
                owner->on_transport_lost();
            }
            break;
        }
    }
}

Task<> DispatchTask::receive_loop(SessionWeak session, std::shared_ptr<Transport> transport) {
    DispatchTask task(session);
    while (co_await task.step(*transport)) {
    }
    if (const auto owner = session.try_upgrade()) {
        owner->on_transport_lost();
    }
}

Task<bool> DispatchTask::step(Transport& transport) {
    const auto [received, due] =
        co_await base::first_of(transport.receive(), base::sleep_until(keep_alive_.deadline()));
    const auto session = session_.try_upgrade();
    if (!session) {
        co_return false;
    }
    if (due) {
        co_return on_deadline(*session);
    }
    if (!*received) {
        logger.error("Connection to server closed: {} (io kind: {}, keep-alive state: {})", received->error().message,
                     base::to_string(received->error().kind), keep_alive_);
        co_return false;
    }
    const auto& packet = **received;
    if (!packet) {
        logger.warn("Connection to server closed: clean EOF from the access point (keep-alive state: {})", keep_alive_);
        co_return false;
    }
    if (const auto routed = route(*session, *packet); !routed) {
        logger.debug("could not dispatch command: {}", routed.error());
    }
    co_return true;
}

bool DispatchTask::on_deadline(const Session& session) {
    if (keep_alive_.state() != KeepAliveState::PendingPong) {
        logger.error("Connection to server closed: keep-alive timed out while {}", keep_alive_);
        return false;
    }
    logger.trace("Sending Pong");
    // A pong that cannot be sent is not acknowledged either.
    std::ignore = session.send_packet(PacketType::Pong, base::Bytes(4));
    keep_alive_.pong_sent(base::now());
    trace_keep_alive();
    return true;
}

Result<> DispatchTask::route(const Session& session, const Packet& packet) {
    using enum PacketType;
    switch (packet.type) {
    case SecretBlock:
    case UnknownDataAllZeros:
    case LegacyWelcome:
    case LicenseVersion: return {};
    case Ping: return on_ping(session, packet.payload);
    case PongAck: on_pong_ack(); return {};
    case CountryCode: return on_country_code(session, packet.payload);
    case ProductInfo: return on_product_info(session, packet.payload);
    case StreamChunkRes:
    case ChannelError: return session.channel().dispatch(packet.payload);
    case AesKey:
    case AesKeyError: return session.audio_key().dispatch(packet.type, packet.payload);
    case MercuryReq:
    case MercurySub:
    case MercuryUnsub:
    case MercuryEvent: return session.mercury().dispatch(packet.type, packet.payload);
    default: break;
    }
    if (const auto name = name_of(packet.type)) {
        // Never the payload: a stray welcome holds credentials.
        logger.trace("Ignoring {} packet with {} bytes of data", *name, packet.payload.size());
    } else {
        logger.trace("Ignoring unknown packet {:x}", std::to_underlying(packet.type));
    }
    return fail(Error::unimplemented(fmt::format("packet {} unknown", std::to_underlying(packet.type))));
}

Result<> DispatchTask::on_ping(const Session& session, base::ByteView payload) {
    logger.trace("Received Ping");
    if (keep_alive_.state() != KeepAliveState::ExpectingPing) {
        logger.warn("Received unexpected Ping from server");
    }
    keep_alive_.ping_received(base::now());
    trace_keep_alive();

    const std::int64_t server_time = TRY(base::ByteReader(payload).be<std::uint32_t>());
    const auto local_time = std::max<std::int64_t>(std::chrono::system_clock::to_time_t(base::wall_now()), 0);
    session.state_->locked([&](SessionData& data) { data.time_delta = server_time - local_time; });
    logger.debug("Session strong={}", session.state_.use_count());
    return {};
}

void DispatchTask::on_pong_ack() {
    logger.trace("Received PongAck");
    if (keep_alive_.state() != KeepAliveState::ExpectingPongAck) {
        logger.warn("Received unexpected PongAck from server");
    }
    keep_alive_.pong_acknowledged(base::now());
    trace_keep_alive();
}

Result<> DispatchTask::on_country_code(const Session& session, base::ByteView payload) {
    const auto country = TRY(utf8_text(payload));
    logger.info("Country: {:?}", country);
    session.state_->locked([&](SessionData& data) { data.user_data.country = country; });
    return {};
}

Result<> DispatchTask::on_product_info(const Session& session, base::ByteView payload) {
    auto info = parse_product_info(TRY(utf8_text(payload)));
    if (info.error) {
        logger.warn("Error parsing XML at position {}: {}", info.error->position, info.error->reason);
    }
    logger.trace("Received product info: {}", info.attributes);
    Session::check_catalogue(info.attributes);
    session.state_->locked([&](SessionData& data) {
        // A broken text says nothing about the attributes that it did not get to.
        if (info.error) {
            info.attributes.merge(data.user_data.attributes);
        }
        data.user_data.attributes = std::move(info.attributes);
    });
    return {};
}

void DispatchTask::trace_keep_alive() const {
    logger.trace("keep-alive state: {}, timeout in {:.1f}", keep_alive_,
                 std::chrono::duration<double>(keep_alive_.deadline() - base::now()).count());
}

} // namespace castora_core
