/*
 * Runs a session's audio on two threads and answers queries about it meanwhile. The pump and the
 * conductor share the timeline and the report queue, while a query works from one snapshot of the
 * timeline and the session's clock. Stopping joins the pump thread, after which the count of
 * chunks it left unsent can be read.
 */
#include "airplay/stream.h"

#include "airplay/spawn.h"

namespace corvane::airplay {
namespace {

// A negative lead counts as zero: with 3 chunks queued and -100 frames ahead, the result is still
// 3 whole chunks.
Duration unheard(std::uint64_t chunks, std::int32_t frames_ahead) {
    return duration_of(static_cast<std::int64_t>(chunks * packet_frames) + std::max(frames_ahead, 0));
}

} // namespace

Stream::Stream(SessionContext& session, std::vector<DataLeg> legs, Receivers& receivers, SessionClock clock)
    : session_(session),
      clock_(std::move(clock)),
      pump_(session, timeline_, reports_, std::move(legs)),
      conductor_(session, timeline_, receivers, clock_),
      pump_thread_(spawn("airplay-pump", "pump thread", [this] { unsent_chunks_ = pump_.run(clock_); })),
      conductor_thread_(spawn("airplay-conductor", "conductor thread", [this] { conductor_.run(reports_); })) {}

// The conductor thread is not joined in `stop` but by its own destructor, which runs before those
// of the members it uses because it is declared last.
Stream::~Stream() {
    stop();
}

std::uint64_t Stream::queued(const Timeline& state) const {
    // The producer counts a chunk after pushing it, so the pump can be the first to.
    return std::max(session_.controls->queued.load(), state.taken) - state.taken;
}

Duration Stream::unplayed() const {
    const auto state = timeline_.read();
    return unheard(queued(state), state.ahead(clock_.now()));
}

std::optional<Instant> Stream::heard_at(std::uint32_t rtp_time) const {
    const auto instant = now();
    const auto due = timeline_.read().time_of(rtp_time);
    const auto time = clock_.tracker->time_at(clock_.identity, instant);
    if (!due || !time || *due < *time) {
        return std::nullopt;
    }
    return instant + Duration(*due - *time);
}

bool Stream::has_passed(std::uint32_t rtp_time) const {
    return frames_between(rtp_time, timeline_.read().heard(clock_.now())) > 0;
}

std::string Stream::summary() const {
    const auto state = timeline_.read();
    return state.anchored() ? fmt::format("playing {:.2f}s ahead", state.ahead(clock_.now()) / double{sample_rate})
                            : fmt::format("frozen at {}", state.anchor_rtp_time);
}

void Stream::mark_track_boundary() {
    timeline_.update([this](Timeline& timeline) { timeline.track_boundary = timeline.next.after(queued(timeline)); });
}

Duration Stream::kept_for_resume() {
    stop();
    if (!session_.controls->paused) {
        return {};
    }
    const auto state = timeline_.read();
    // Audio that a receiver never confirmed was not played there, however far the clock has run: a link that
    // went dead swallows what is written into it.
    auto heard = state.heard(clock_.now());
    // With 5000 heard by the clock, 4000 delivered and 9000 next, 5000 frames are kept instead of
    // 4000, besides the unsent chunks.
    if (const auto delivered = pump_.delivered().rtp_time; frames_between(delivered, heard) > 0) {
        heard = delivered;
    }
    return unheard(unsent_chunks_, frames_between(heard, state.next.rtp_time));
}

// May run twice, from `kept_for_resume` and then the destructor, hence the check before joining.
void Stream::stop() {
    session_.stop();
    reports_.close();
    pump_.interrupt();
    if (pump_thread_.joinable()) {
        pump_thread_.join();
    }
}

} // namespace corvane::airplay
