#include "castora_core/audio_key.h"

#include "base/async/select.h"
#include "base/log.h"

namespace castora_core {
namespace {

using namespace std::chrono_literals;
using base::Task;

constexpr base::Logger logger{"castora_core::audio_key"};

constexpr int max_attempts = 4;
constexpr auto answer_limit = 1500ms;
constexpr std::uint16_t temporary_refusal = 2;
constexpr std::array gate_pauses{2s, 5s, 10s, 20s, 30s};

Result<Result<AudioKey, std::uint16_t>> read_answer(PacketType type, base::ByteReader reader) {
    if (type == PacketType::AesKeyError) {
        const auto code = reader.be<std::uint16_t>().value_or(0);
        logger.error("error audio key {:x} {:x}", code >> 8, code & 0xff);
        return Result<AudioKey, std::uint16_t>(fail(code));
    }
    if (type != PacketType::AesKey) {
        logger.trace("Did not expect {} AES key packet with {} bytes of data", name_of(type).value_or("unknown"),
                     reader.rest().size());
        return fail(Error::unimplemented(fmt::format("unexpected packet type {}", std::to_underlying(type))));
    }
    if (reader.rest().size() != sizeof(AudioKey)) {
        return fail(Error::failed_precondition(fmt::format("audio key of {} bytes", reader.rest().size())));
    }
    return Result<AudioKey, std::uint16_t>(*reader.array<sizeof(AudioKey)>());
}

} // namespace

struct AudioKeyManager::KeyFailure {
    Error error;
    /// Set when the access point is to blame, which closes the gate.
    std::optional<std::string> cause;
    bool worth_retrying = false;

    static KeyFailure refused(std::uint16_t code) {
        return {Error::unavailable(fmt::format("audio key refused ({:#06x})", code)), fmt::format("Refused({})", code),
                code == temporary_refusal};
    }
    static KeyFailure timeout() { return {Error::aborted("audio key response timeout"), "Timeout", true}; }
    static KeyFailure other(Error error) { return {std::move(error), std::nullopt, false}; }
};

std::chrono::seconds KeyGate::failed(base::Instant now) {
    const auto pause = gate_pauses[std::min<std::size_t>(failures++, gate_pauses.size() - 1)];
    until = now + pause;
    return pause;
}

Task<Result<AudioKey>> AudioKeyManager::request(SpotifyId track, FileId file) {
    const Session keep_alive = session();
    for (int attempt = 1;; ++attempt) {
        if (gate_.until) {
            co_await base::sleep_until(*gate_.until);
        }
        const auto key = co_await request_once(track, file);
        if (key) {
            gate_ = {};
            co_return *key;
        }
        const auto& failure = key.error();
        if (failure.cause) {
            logger.warn("audio key {}; key requests wait {}s", *failure.cause, gate_.failed(base::now()).count());
        }
        if (!failure.worth_retrying || attempt == max_attempts) {
            co_return fail(failure.error);
        }
    }
}

Task<AudioKeyManager::Attempt> AudioKeyManager::request_once(SpotifyId track, FileId file) {
    // Requests that were cancelled and never answered.
    std::erase_if(pending_, [](const auto& entry) { return entry.second.closed(); });

    const auto sequence = sequence_++;
    auto sent = send_key_request(sequence, track, file);
    if (const Session waiting = session(); !sent && waiting.is_reconnecting()) {
        // After a loss or a connection check: the request goes on the new connection, if that comes within the time
        // that the answer would have had.
        if (!co_await waiting.reconnected(base::now() + answer_limit)) {
            logger.error("Audio key response timeout");
            co_return fail(KeyFailure::timeout());
        }
        sent = send_key_request(sequence, track, file);
    }
    if (!sent) {
        co_return fail(KeyFailure::other(sent.error()));
    }
    auto [slot, reply] = base::make_channel<Result<Answer>>();
    pending_.insert_or_assign(sequence, std::move(slot));

    const auto received = co_await base::timeout(answer_limit, reply.recv());
    if (!received) {
        logger.error("Audio key response timeout");
        pending_.erase(sequence);
        co_return fail(KeyFailure::timeout());
    }
    const auto answer = received->value_or(fail(Error::aborted("other end of channel disconnected")));
    if (!answer) {
        co_return fail(KeyFailure::other(answer.error()));
    }
    co_return *answer ? Attempt(**answer) : fail(KeyFailure::refused(answer->error()));
}

Result<> AudioKeyManager::send_key_request(std::uint32_t sequence, const SpotifyId& track, const FileId& file) const {
    return session().send_packet(
        PacketType::RequestKey, base::concat(file.raw, track.to_raw(), base::be_bytes(sequence), base::ByteArray<2>{}));
}

Result<> AudioKeyManager::dispatch(PacketType type, base::ByteView payload) {
    base::ByteReader reader(payload);
    const auto sequence = TRY(reader.be<std::uint32_t>());
    const auto slot = pending_.extract(sequence);
    if (!slot) {
        return fail(Error::aborted(fmt::format("sequence {} not pending", sequence)));
    }
    const auto answer = read_answer(type, reader);
    if (!slot.mapped().send(answer)) {
        return fail(Error::aborted("other end of channel disconnected"));
    }
    return answer ? Result<>() : fail(answer.error());
}

} // namespace castora_core
