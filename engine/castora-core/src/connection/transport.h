#pragma once

#include "castora_core/socket.h"
#include "connection/codec.h"

namespace castora_core {

/// An access-point connection after the key exchange. One task may send while another receives.
class Transport {
public:
    /// `received` is what had arrived beyond the key exchange.
    Transport(socket::Stream stream, ApCodec codec, base::Bytes received)
        : stream_(std::move(stream)), codec_(codec), received_(std::move(received)) {}

    base::Task<Result<>> send(const Packet& packet) {
        const auto frame = CO_TRY(codec_.encode(packet));
        co_return co_await socket::write_all(stream_, frame);
    }

    /// The next packet, or nothing at a clean end of the stream. Cancelling loses nothing.
    base::Task<Result<std::optional<Packet>>> receive() {
        do {
            if (auto packet = CO_TRY(codec_.decode(received_))) {
                co_return packet;
            }
        } while (CO_TRY(co_await socket::read_more(stream_, received_)));
        if (!received_.empty()) {
            co_return fail(Error::unknown("bytes remaining on stream"));
        }
        co_return std::nullopt;
    }

private:
    socket::Stream stream_;
    ApCodec codec_;
    base::Bytes received_;
};

} // namespace castora_core
