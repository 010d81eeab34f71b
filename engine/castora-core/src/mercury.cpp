#include "castora_core/mercury.h"

#include "base/log.h"
#include "castora_core/dealer/manager.h"
#include "castora_protocol/codec.h"
#include "castora_protocol/mercury.pb.h"

#include <fmt/ranges.h>

namespace castora_core {
namespace {

constexpr base::Logger logger{"castora_core::mercury"};

constexpr std::uint8_t final_packet = 1;
constexpr std::uint8_t last_part_continues = 2;

Result<base::ByteView> read_sized(base::ByteReader& reader) {
    return reader.take(TRY(reader.be<std::uint16_t>()));
}

struct MercuryResponse {
    std::string uri;
    std::int32_t status_code;
    std::span<const base::Bytes> payload;

    /// Pushes can carry tokens, so only the sizes of the parts are shown.
    std::string to_string() const {
        std::vector<std::size_t> sizes;
        std::ranges::transform(payload, std::back_inserter(sizes), &base::Bytes::size);
        return fmt::format("MercuryResponse {{ uri: {:?}, status_code: {}, payload: {} bytes }}", uri, status_code,
                           sizes);
    }
};

} // namespace

Result<> MercuryManager::dispatch(PacketType type, base::ByteView payload) {
    base::ByteReader reader(payload);
    const auto sequence = base::to_bytes(TRY(read_sized(reader)));
    const auto flags = TRY(reader.be<std::uint8_t>());
    const auto count = TRY(reader.be<std::uint16_t>());

    const auto pending = pending_.extract(sequence);
    if (!pending && type != PacketType::MercuryEvent) {
        logger.warn("Ignore seq {} cmd {:x}", sequence, std::to_underlying(type));
        return fail(Error::unimplemented(fmt::format("error handling packet type: {}", name_of(type).value_or(""))));
    }
    auto assembly = pending ? std::move(pending.mapped()) : Assembly();
    for (int part = 1; part <= count; ++part) {
        base::append(assembly.partial, TRY(read_sized(reader)));
        if (part < count || flags != last_part_continues) {
            assembly.parts.push_back(std::exchange(assembly.partial, {}));
        }
    }
    if (flags == final_packet) {
        return complete(type, assembly.parts);
    }
    pending_.emplace(sequence, std::move(assembly));
    return {};
}

Result<> MercuryManager::complete(PacketType type, std::span<const base::Bytes> parts) const {
    if (parts.empty()) {
        return fail(Error::failed_precondition("Mercury message without a header"));
    }
    const auto header =
        TRY(castora_protocol::parse_partial_from_bytes<castora_protocol::mercury::Header>(parts.front()));
    const MercuryResponse response{header.uri(), header.status_code(), parts.subspan(1)};
    if (response.status_code >= 400) {
        logger.error("error {} for uri {}", response.status_code, response.uri);
    } else if (type != PacketType::MercuryEvent) {
        logger.error("can't handle Mercury response: {}", response);
    } else if (session().dealer().handles(response.uri)) {
        logger.trace("mercury response <{}> is handled by dealer", response.uri);
        return {};
    } else {
        logger.debug("unknown subscription uri={}", response.uri);
        logger.trace("response pushed over Mercury: {}", response);
    }
    return fail(Error::unavailable(fmt::format("error handling Mercury response: {}", response)));
}

} // namespace castora_core
