#include "airplay/pump.h"

#include "airplay/alac.h"
#include "base/log.h"

#include <ranges>
#include <thread>

namespace corvane::airplay {
namespace {

constexpr base::Logger logger{"corvane::airplay::stream"};
constexpr std::int32_t max_frames_ahead = 2 * sample_rate;
constexpr std::int32_t fill_with_silence_below = sample_rate / 2;
// A write costs far more than a packet does, so receivers with audio to spare get several at a time.
constexpr std::int32_t batch_above = sample_rate;
constexpr std::size_t packets_per_batch = 8;
constexpr base::ByteArray<packet_bytes> silence{};
// Each doubling of the wait for an unconfirmed packet, from a fifth of a second on, would keep a receiver silent as
// long again after a cut of its link. The kernel takes no less than a second.
constexpr std::chrono::seconds longest_back_off{1};

RtpHeader rtp_header(Position position) {
    constexpr std::uint8_t version_2 = 0x80;
    constexpr std::uint8_t payload_type = 96;
    const std::uint8_t marker = position.sequence == 0 ? 0x80 : 0;
    RtpHeader header{version_2, static_cast<std::uint8_t>(marker | payload_type)};
    std::ranges::copy(base::be_bytes(position.sequence), header.begin() + 2);
    std::ranges::copy(base::be_bytes(position.rtp_time), header.begin() + 4);
    return header;
}

/// A record is a sealed packet behind its length, which counts itself. Returns that length.
std::size_t append_record(DataLeg& leg, std::uint64_t nonce_counter, const RtpHeader& header, ByteView frame) {
    const auto start = std::ssize(leg.outbox);
    leg.outbox.resize(start + sizeof(std::uint16_t));
    seal_audio(leg.cipher, nonce_counter, header, frame, leg.outbox);
    const auto length = static_cast<std::uint16_t>(leg.outbox.size() - start);
    std::ranges::copy(base::be_bytes(length), leg.outbox.begin() + start);
    return length;
}

} // namespace

Pump::Pump(SessionContext& session, SharedTimeline& timeline, ReportQueue& reports, std::vector<DataLeg> legs)
    : session_(session), timeline_(timeline), reports_(reports), legs_(std::move(legs)) {
    for (auto& leg : legs_) {
        // Where the kernel cannot be told, a receiver is silent for longer after a cut, and nothing else changes.
        std::ignore = leg.connection.limit_back_off(longest_back_off);
    }
}

std::uint64_t Pump::run(const SessionClock& clock) {
    while (!session_.queue->closed()) {
        const auto outcome = turn(clock.now());
        if (!outcome) {
            if (!session_.stopping.is_set()) {
                logger.error("airplay: {}", outcome.error());
            }
            break;
        }
        if (*outcome == Turn::MustWait) {
            std::this_thread::sleep_for(stream_poll_interval);
        }
    }

    // Set first, so that a producer who finds the queue closed also finds the stream stopped.
    session_.stats.stopped = true;
    session_.queue->close();
    reports_.close();
    std::uint64_t unsent = fetched_ ? 1 : 0;
    while (session_.queue->try_pop()) {
        ++unsent;
    }
    logger.info("airplay: pump stopped");
    return unsent;
}

Result<Pump::Turn, std::string> Pump::turn(std::optional<NetworkTime> time) {
    if (const auto generation = session_.controls->generation.load(); generation != flush_generation_) {
        TRY(write_outboxes());
        flush(generation);
    }
    const auto state = timeline_.read();
    const auto outcome = TRY(produce(state, time));
    const bool more_follows = state.anchored() && outcome != Turn::Idle;
    if (!more_follows || state.ahead(time) <= batch_above || packets_in_outbox_ >= packets_per_batch) {
        TRY(write_outboxes());
    }
    return outcome;
}

Result<Pump::Turn, std::string> Pump::produce(const Timeline& state, std::optional<NetworkTime> time) {
    const auto& controls = *session_.controls;
    if (controls.hold && controls.muted) {
        // The level may be set before the release, and what has gone out as silence by then would be lost.
        return Turn::MustWait;
    }
    const auto ahead = state.ahead(time);
    const bool must_keep_up = state.anchored() && !controls.draining;
    if (must_keep_up && time && ahead < 0) {
        report_behind(state, ahead);
        return Turn::MustWait;
    }
    if (ahead > max_frames_ahead - static_cast<std::int32_t>(packet_frames)) {
        return Turn::MustWait;
    }

    if (!fetch(stream_poll_interval)) {
        if (!must_keep_up || ahead >= fill_with_silence_below || session_.queue->closed()) {
            return Turn::Idle;
        }
        ++session_.stats.underruns;
        return send(silence, 0);
    }
    if (fetched_->generation < flush_generation_) {
        drop();
        return Turn::Idle;
    }
    if (fetched_->generation > flush_generation_) {
        // Its generation began during the wait, and the flush has to go first.
        return Turn::Idle;
    }
    const auto chunk = *std::exchange(fetched_, std::nullopt);
    return send(controls.muted ? ByteView(silence) : ByteView(chunk.pcm), 1);
}

void Pump::interrupt() {
    for (auto& leg : legs_) {
        leg.connection.interrupt();
    }
}

Position Pump::delivered() const {
    auto packets = nonce_counter_;
    for (const auto& leg : legs_ | std::views::filter(&DataLeg::takes_audio)) {
        // Without an answer from the socket, what was written counts, as it always did.
        if (const auto bytes = leg.connection.acknowledged(); bytes && record_bytes_ > 0) {
            packets = std::min(packets, *bytes / record_bytes_);
        }
    }
    return stream_start.after(packets);
}

void Pump::flush(std::uint64_t generation) {
    flush_generation_ = generation;
    while (fetch(Duration::zero()) && fetched_->generation < generation) {
        drop();
    }
    reports_.push({Report::Kind::Flushed, timeline_.read().next});
}

void Pump::report_behind(const Timeline& state, std::int32_t frames) {
    if (std::exchange(reported_anchor_, state.anchor_time) != state.anchor_time) {
        logger.warn("airplay: pump is {} ms behind the receivers; starting the timeline again",
                    -std::int64_t{frames} * 1000 / sample_rate);
        reports_.push({Report::Kind::Behind, state.next});
    }
}

bool Pump::fetch(Duration patience) {
    if (!fetched_) {
        fetched_ = session_.queue->pop_for(patience);
    }
    return fetched_.has_value();
}

void Pump::drop() {
    fetched_.reset();
    timeline_.update([](Timeline& timeline) { ++timeline.taken; });
    ++session_.stats.flushed;
}

Result<Pump::Turn, std::string> Pump::send(ByteView pcm, std::uint64_t chunks_taken) {
    const auto frame = alac::encode_frame(pcm, packet_frames);
    if (!frame) {
        return fail(fmt::format("alac encode failed: {}", frame.error()));
    }
    const auto header = rtp_header(timeline_.read().next);
    for (auto& leg : legs_ | std::views::filter(&DataLeg::takes_audio)) {
        record_bytes_ = append_record(leg, nonce_counter_, header, *frame);
    }
    ++packets_in_outbox_;
    timeline_.update([&](Timeline& timeline) {
        timeline.taken += chunks_taken;
        timeline.next = timeline.next.after(1);
    });
    ++nonce_counter_;
    ++session_.stats.packets;
    return Turn::Sent;
}

Result<void, std::string> Pump::write_outboxes() {
    if (std::exchange(packets_in_outbox_, 0) == 0) {
        return {};
    }
    Duration slowest{};
    for (auto& leg : legs_) {
        if (!leg.takes_audio()) {
            if (!std::exchange(leg.closed, true)) {
                leg.outbox.clear();
                leg.connection.interrupt();
            }
            continue;
        }
        if (const auto written = leg.connection.write_all(leg.outbox, now() + session_.timing.audio_write); !written) {
            return fail(fmt::format("{} stopped taking audio: {}", leg.name, written.error().message()));
        }
        leg.outbox.clear();
        slowest = std::max(slowest, leg.connection.round_trip().value_or(Duration{}));
    }
    timeline_.update([&](Timeline& timeline) { timeline.link_round_trip = slowest; });
    return {};
}

} // namespace corvane::airplay
