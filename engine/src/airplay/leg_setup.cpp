#include "airplay/leg_setup.h"

#include "airplay/describe.h"
#include "airplay/pairing.h"
#include "airplay/ptp_ports.h"
#include "airplay/timeline.h"
#include "base/crypto.h"
#include "base/log.h"

namespace corvane::airplay {
namespace {

using base::hkdf_sha512;
using plist::Array;
using plist::Dictionary;

constexpr base::Logger logger{"corvane::airplay::session"};

struct PairedChannel {
    Channel channel;
    Bytes secret;
};

Result<PairedChannel, AirPlayError> encrypt(Channel channel, ByteView secret) {
    TRY(channel.secure(hkdf_sha512(secret, "Control-Salt", "Control-Write-Encryption-Key"),
                       hkdf_sha512(secret, "Control-Salt", "Control-Read-Encryption-Key")));
    return PairedChannel{std::move(channel), base::to_bytes(secret)};
}

Result<PairedChannel, AirPlayError> connect_transiently(const LegPlan& plan, Duration limit) {
    auto channel = TRY(Channel::connect(plan.host, plan.port, limit));
    const auto secret = TRY(pair_transiently(channel));
    logger.info("airplay: paired with {} (transient)", plan.host);
    return encrypt(std::move(channel), secret);
}

Result<PairedChannel, AirPlayError> connect_paired(const LegPlan& plan, PairingStore& store, Duration limit) {
    auto transient = connect_transiently(plan, limit);
    if (transient || transient.error().kind != AirPlayError::Kind::PairingRequired) {
        return transient;
    }
    auto channel = TRY(Channel::connect(plan.host, plan.port, limit));
    const auto secret = TRY(verify_stored(channel, store));
    if (!secret) {
        return transient;
    }
    logger.info("airplay: verified this computer's pairing with {}", plan.host);
    return encrypt(std::move(channel), *secret);
}

Result<Channel, AirPlayError> connect_events(const std::string& host, std::uint16_t port, ByteView secret,
                                             Duration limit) {
    auto connection = TRY(TcpStream::connect(host, port, limit));
    Channel channel(std::move(connection), host, limit);
    // The keys are named from the side that makes the requests, which here is the receiver.
    TRY(channel.secure(hkdf_sha512(secret, "Events-Salt", "Events-Read-Encryption-Key"),
                       hkdf_sha512(secret, "Events-Salt", "Events-Write-Encryption-Key")));
    return channel;
}

Dictionary stage1_body(const LegPlan& plan, const std::string& address, std::uint16_t clock_port) {
    const Dictionary timing_peer{
        {"Addresses", Array{address}},
        {"ID", address},
        {"ClockPorts", Dictionary{{address, clock_port}}},
        {"SupportsClockPortMatchingOverride", true},
    };
    Dictionary body{
        {"deviceID", address},
        {"macAddress", address},
        {"sessionUUID", fmt::format("{:X}", std::bit_cast<unsigned __int128>(base::random_bytes<16>()))},
        {"name", plan.name},
        {"model", "Larkmoor1,1"},
        {"sourceVersion", "960.13.1"},
        {"osName", "macOS"},
        {"statusFlags", 4},
        {"isMultiSelectAirPlay", true},
        {"groupContainsGroupLeader", false},
        {"senderSupportsRelay", false},
    };
    if (plan.group_uuid) {
        body.push_back({"groupUUID", *plan.group_uuid});
    }
    body.push_back({"timingProtocol", "PTP"});
    body.push_back({"timingPeerInfo", timing_peer});
    if (!plan.member) {
        body.push_back({"timingPeerList", Array{timing_peer}});
    }
    return body;
}

Dictionary stage2_body(const Key& audio_key, std::uint16_t control_port) {
    constexpr int buffered_audio = 103;
    constexpr int alac_compression = 2;
    constexpr int alac_44100_16_stereo = 0x40000;
    const Dictionary stream{
        {"type", buffered_audio}, {"ct", alac_compression},      {"audioFormat", alac_44100_16_stereo},
        {"spf", packet_frames},   {"sr", sample_rate},           {"latencyMin", 11'025},
        {"latencyMax", 88'200},   {"controlPort", control_port}, {"audioBufferSize", 0x800000},
        {"isMedia", true},        {"audioMode", "default"},      {"shk", base::to_bytes(audio_key)},
    };
    return {{"streams", Array{stream}}};
}

Result<Bytes, AirPlayError> accepted(ControlLink& link, Request request, std::string_view step) {
    auto reply = TRY(link.request(std::move(request)));
    if (!reply.ok()) {
        return fail(AirPlayError::step(step, reply.status));
    }
    return std::move(reply.body);
}

Result<plist::Value, AirPlayError> setup(ControlLink& link, const Dictionary& body, std::string_view step) {
    const Request request{.method = "SETUP", .content_type = binary_plist_type, .body = plist::binary_plist(body)};
    return TRY(plist::parse(TRY(accepted(link, request, step))));
}

Result<std::uint16_t, AirPlayError> port_in(const plist::Value& reply, std::string_view key) {
    if (const auto port = reply[key].integer<std::uint16_t>()) {
        return *port;
    }
    return fail(AirPlayError::unexpected_reply(key));
}

/// Identities use all 64 bits, which some receivers write as a negative number.
std::optional<ClockIdentity> clock_identity(const plist::Value& value) {
    if (const auto number = value.integer<std::int64_t>()) {
        return static_cast<ClockIdentity>(*number);
    }
    return value.integer<ClockIdentity>();
}

/// The addresses that the receiver's clock messages may come from: the one it was reached at, then those it names.
std::vector<std::string> clock_addresses(std::string reached, const plist::Value& peer) {
    std::vector<std::string> addresses{std::move(reached)};
    if (const auto* named = peer["Addresses"].as<Array>()) {
        for (const auto& address : *named) {
            if (const auto* text = address.as<std::string>()) {
                addresses.push_back(*text);
            }
        }
    }
    return addresses;
}

/// SETUP stage 1. Returns the event port, and has the tracker hear the receiver.
Result<std::uint16_t, AirPlayError> announce(OpenedLeg& leg, const Dictionary& body, std::string reached,
                                             ClockTracker& tracker) {
    const auto reply = TRY(setup(*leg.link, body, "SETUP stage 1"));
    if (!reply.as<Dictionary>()) {
        return fail(AirPlayError::unexpected_reply("SETUP stage 1"));
    }
    logger.info("airplay: {} stage 1 reply: {}", leg.host, describe_reply(*reply.as<Dictionary>()));
    const auto event_port = TRY(port_in(reply, "eventPort"));

    const auto& peer = reply["timingPeerInfo"];
    if (const auto* group = peer["HTGroupUUID"].as<std::string>()) {
        leg.home_theater = *group;
    }
    leg.clock = clock_identity(peer["ClockID"]);
    if (!leg.clock && !leg.member) {
        return fail(AirPlayError::unexpected_reply("timingPeerInfo.ClockID"));
    }
    tracker.admit(clock_addresses(std::move(reached), peer), leg.clock);
    return event_port;
}

Result<void, AirPlayError> set_peers(OpenedLeg& leg, const std::string& address) {
    const auto peers = plist::binary_plist(Array{address, leg.host});
    const auto reply =
        TRY(leg.link->request({.method = "SETPEERS", .content_type = "/peer-list-changed", .body = peers}));
    if (!reply.ok()) {
        logger.warn("airplay: {} answered SETPEERS with {}", leg.host, reply.status);
    }
    return {};
}

/// SETUP stage 2. Returns the data port.
Result<std::uint16_t, AirPlayError> set_up_stream(OpenedLeg& leg) {
    const auto control_port = TRY(UdpSocket::bind(0));
    const auto reply = TRY(setup(*leg.link, stage2_body(leg.audio_key, control_port.port()), "SETUP stage 2"));
    const auto* streams = reply["streams"].as<Array>();
    if (!streams || streams->empty() || !streams->front().as<Dictionary>()) {
        return fail(AirPlayError::unexpected_reply("streams[0]"));
    }
    logger.info("airplay: {} stage 2 reply: {}", leg.host, describe_reply(*streams->front().as<Dictionary>()));
    return port_in(streams->front(), "dataPort");
}

Result<void, AirPlayError> record(ControlLink& link) {
    Headers headers{{"Range", "npt=0-"},
                    {"RTP-Info", fmt::format("seq={};rtptime={}", stream_start.sequence, stream_start.rtp_time)}};
    headers.insert(headers.end(), link.identity().begin(), link.identity().end());
    TRY(accepted(link, {.method = "RECORD", .headers = headers}, "RECORD"));
    return {};
}

} // namespace

Result<OpenedLeg, AirPlayError> open_leg(const LegPlan& plan, const std::shared_ptr<ClockTracker>& tracker,
                                         PairingStore& store, Duration limit) {
    auto [channel, secret] = TRY(connect_paired(plan, store, limit));
    auto reached = TRY(channel.peer_address());
    const auto address = TRY(local_address(plan.host, plan.port));
    OpenedLeg leg{
        .host = plan.host, .member = plan.member, .link = std::make_unique<ControlLink>(std::move(channel), address)};
    std::copy_n(secret.begin(), leg.audio_key.size(), leg.audio_key.begin());

    // Receivers want to be told a clock port and a control port. Nothing uses either.
    const auto clock_port = TRY(UdpSocket::bind(0));
    const auto event_port =
        TRY(announce(leg, stage1_body(plan, address, clock_port.port()), std::move(reached), *tracker));
    leg.events = TRY(connect_events(plan.host, event_port, secret, limit));
    if (!plan.member) {
        PtpPorts::shared().attach(tracker, address);
        TRY(set_peers(leg, address));
    }
    leg.data_port = TRY(set_up_stream(leg));
    TRY(record(*leg.link));
    return leg;
}

} // namespace corvane::airplay
