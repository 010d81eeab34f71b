// Input: packets as they are before encryption: a command byte, a 16-bit length and the payload.

#include "base/async/spawn.h"
#include "base/descriptor.h"
#include "castora_core/audio_key.h"
#include "castora_core/dealer/manager.h"
#include "connection/transport.h"
#include "product_info.h"
#include "support/harness.h"
#include "support/silent_log.h"

#include <boost/asio/io_context.hpp>
#include <sys/socket.h>

using namespace castora_core;
using fuzz::require;

namespace {

constexpr base::ByteArray<32> key{};
/// What still fits a socket's buffer once it is framed.
constexpr std::size_t max_input_size = 32'768;
/// Sent after the input, to show that all of it was read.
constexpr std::string_view last_country = "last";

Result<Packet> read_packet(base::ByteReader& reader) {
    const PacketType type{TRY(reader.be<std::uint8_t>())};
    return Packet{type, base::to_bytes(TRY(reader.take(TRY(reader.be<std::uint16_t>()))))};
}

/// An account of any other type ends the process, on purpose.
bool names_unsupported_account(const Packet& packet) {
    if (packet.type != PacketType::ProductInfo) {
        return false;
    }
    const auto attributes = parse_product_info(base::as_text(packet.payload)).attributes;
    return attributes.contains("type") && attributes.at("type") != "premium";
}

/// Those before the first error.
std::vector<Packet> decode(base::ByteView stream) {
    std::vector<Packet> packets;
    ApCodec codec(key, key);
    base::Bytes received;
    for (const auto read : fuzz::in_pieces(stream)) {
        base::append(received, read);
        auto packet = codec.decode(received);
        for (; packet && *packet; packet = codec.decode(received)) {
            packets.push_back(std::move(**packet));
        }
        if (!packet) {
            break;
        }
    }
    return packets;
}

/// Has a session read the stream from its connection while it waits for two audio keys.
void dispatch(base::ByteView stream) {
    base::Runtime runtime(base::Runtime::Time::Driven);
    std::array<int, 2> ends{};
    require(socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()) == 0, "there is a socket pair");
    const base::Descriptor access_point(ends[0]);
    socket::Stream connection(runtime.io(), boost::asio::ip::tcp::v4(), ends[1]);

    const Session session(SessionConfig{});
    session.install_transport(std::make_shared<Transport>(std::move(connection), ApCodec(key, key), base::Bytes()), {});
    const auto subscription = session.dealer().add_listen_for("hm://covered/");
    const std::array requests{base::spawn(session.audio_key().request({}, {})),
                              base::spawn(session.audio_key().request({}, {}))};
    runtime.settle();

    require(write(access_point.get(), stream.data(), stream.size()) == std::ssize(stream), "the stream is sent");
    require(runtime.run_until([&] { return session.country() == last_country; }), "no packet ends the connection");
    runtime.settle();
}

} // namespace

void fuzz::exercise(Input input) {
    log_silently();
    require(decode(input).empty(), "a forged frame does not decode");

    std::vector<Packet> packets;
    base::ByteReader reader(input.first(std::min(input.size(), max_input_size)));
    while (auto packet = read_packet(reader)) {
        if (!names_unsupported_account(*packet)) {
            packets.push_back(std::move(*packet));
        }
    }
    packets.push_back({PacketType::CountryCode, base::to_bytes(base::as_bytes(last_country))});

    ApCodec codec(key, key);
    base::Bytes stream;
    for (const auto& packet : packets) {
        base::append(stream, codec.encode(packet).value());
    }
    require(decode(stream) == packets, "packets survive encryption");
    dispatch(stream);
}
