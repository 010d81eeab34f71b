/*
 * Streams a generated tone through an AirPlay session, with pauses, skips and pulses on the way,
 * and prints the wall-clock time of each. The options are first checked and converted into a
 * `Plan`; `Probe` then pushes the tone packet by packet into the session's queue. Timed actions
 * are looked at between packets, on the same thread, so each takes effect at a packet boundary.
 * After the last packet the probe waits a limited time for the audio to play out.
 */
#include "airplay/session.h"
#include "base/log.h"
#include "terminal/commands.h"
#include "terminal/output.h"
#include "terminal/tone.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using airplay::Duration;
using airplay::Instant;
using airplay::now;
using base::Result;

constexpr base::Logger logger{"corvane"};
constexpr auto play_between_pauses = 2'500ms;
constexpr auto status_interval = 5s;
constexpr auto drain_limit = 3s;

Result<std::optional<Duration>, std::string> duration_option(std::string_view name, std::optional<double> seconds) {
    // Far below what would overflow the clock's nanoseconds.
    constexpr double longest = 1e9;
    if (!seconds) {
        return std::nullopt;
    }
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(*seconds >= 0 && *seconds <= longest)) {
        return base::fail(fmt::format("{} {} is not a length of time", name, *seconds));
    }
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*seconds));
}

/// The options, checked and in the units that the probe counts in.
struct Plan {
    // The braced fields are evaluated in order, so the first bad option is the one reported.
    // `pause_for` can be dereferenced because it is passed in with a value, and an empty result
    // comes only from an empty option.
    static Result<Plan, std::string> from(const ProbeOptions& options) {
        std::uint64_t frames = 0;
        if (__builtin_mul_overflow(options.seconds, airplay::sample_rate, &frames)) {
            return base::fail(fmt::format("--seconds {} is too long", options.seconds));
        }
        // Rounds down to whole packets: at 44,100 Hz and 352 frames a packet, 8 s are 352,800
        // frames and so 1,002 packets.
        return Plan{.packets = frames / airplay::packet_frames,
                    .pause_at = TRY(duration_option("--pause-at", options.pause_at)),
                    .pause_for = *TRY(duration_option("--pause-for", options.pause_for)),
                    .pauses = options.pauses,
                    .skip_every = TRY(duration_option("--skip-every", options.skip_every))};
    }

    std::uint64_t packets;
    std::optional<Duration> pause_at;
    Duration pause_for;
    std::uint32_t pauses;
    std::optional<Duration> skip_every;
};

// Carries a monotonic instant over to the wall clock by its distance from the present, so it works
// for instants still to come.
double unix_seconds(Instant instant) {
    const auto wall = std::chrono::system_clock::now().time_since_epoch() + (instant - now());
    return std::max(std::chrono::duration<double>(wall).count(), 0.0);
}

class Probe {
public:
    Probe(airplay::AirPlaySession& session, const Plan& plan, const Tone& tone)
        : session_(session), controls_(*session.controls()), plan_(plan), tone_(tone), pauses_left_(plan.pauses) {
        const auto start = now();
        // An action that was not asked for gets the latest possible instant, so its check never
        // finds it due.
        next_pause_ = plan.pause_at ? start + *plan.pause_at : Instant::max();
        next_skip_ = plan.skip_every ? start + *plan.skip_every : Instant::max();
        next_status_ = start + status_interval;
    }

    CommandResult play() {
        for (std::uint64_t packet = 0; packet < plan_.packets; ++packet) {
            pause_if_due();
            skip_if_due();
            log_status_if_due(packet);
            // Has to come before `next_packet`, which moves the tone on to the following packet.
            if (const auto number = tone_.starting_pulse()) {
                pulses_.push_back({*number, airplay::stream_start.after(packet).rtp_time});
            }
            // The packet carries the generation in force now. Since `skip_if_due` has already run,
            // the first packet after a skip has both the new generation and the new pitch.
            if (!session_.pcm_queue()->push({controls_.generation, tone_.next_packet()})) {
                logger.error("the stream stopped early: {}", session_.summary());
                return base::fail("the audio stream stopped");
            }
            ++controls_.queued;
            report_pulses();
        }
        drain();
        return {};
    }

private:
    struct Pulse {
        std::uint64_t number;
        std::uint32_t rtp_time;
    };

    void pause_if_due() {
        if (now() < next_pause_) {
            return;
        }
        // Counts from the planned time, not from now, so lateness does not add up. With a first
        // pause at 3 s lasting 2 s, the next is due at 7.5 s. The last pause finds `pauses_left_`
        // at 1 and schedules no other.
        next_pause_ = pauses_left_-- >= 2 ? next_pause_ + plan_.pause_for + play_between_pauses : Instant::max();
        print_line("pause asked at {:.6f}", unix_seconds(now()));
        controls_.paused = true;
        // Sleeps on the thread that makes the packets, so nothing is pushed, skipped or logged
        // during a pause.
        std::this_thread::sleep_for(plan_.pause_for);
        print_line("resume asked at {:.6f}", unix_seconds(now()));
        controls_.paused = false;
    }

    void skip_if_due() {
        if (now() < next_skip_) {
            return;
        }
        // Moves on by one interval per call, so skips that fell due during a long pause follow on
        // successive packets.
        next_skip_ += *plan_.skip_every;
        print_line("skip asked at {:.6f}", unix_seconds(now()));
        controls_.discontinuity();
        tone_.change_pitch();
    }

    void log_status_if_due(std::uint64_t packet) {
        if (now() < next_status_) {
            return;
        }
        next_status_ += status_interval;
        if (logger.enabled(base::LogLevel::Info)) {
            // The time shown is that of the audio pushed, not of the clock: packet 1,253 gives
            // t+10s.
            logger.info("t+{}s statusFlags {} {}", packet * airplay::packet_frames / airplay::sample_rate,
                        session_.status_report(), session_.summary());
        }
    }

    // Pulses leave the queue in order. One with a known time is printed, one that has passed
    // without a time is dropped, and the first that may still get a time ends the loop until the
    // next call.
    void report_pulses() {
        const auto& stream = session_.stream();
        for (; !pulses_.empty(); pulses_.pop_front()) {
            const auto [number, rtp_time] = pulses_.front();
            if (const auto due = stream.heard_at(rtp_time)) {
                print_line("pulse {} due at {:.6f}", number, unix_seconds(*due));
            } else if (!stream.has_passed(rtp_time)) {
                return;
            }
        }
    }

    void drain() {
        controls_.draining = true;
        const auto deadline = now() + drain_limit;
        // Pulses near the end may get their time only now, so they are reported between sleeps.
        // The deadline ends the wait if the count never reaches zero.
        while (session_.stream().unplayed() > 0s && now() < deadline) {
            std::this_thread::sleep_for(20ms);
            report_pulses();
        }
    }

    airplay::AirPlaySession& session_;
    airplay::Controls& controls_;
    Plan plan_;
    Tone tone_;
    std::uint32_t pauses_left_;
    Instant next_pause_;
    Instant next_skip_;
    Instant next_status_;
    std::deque<Pulse> pulses_;
};

} // namespace

CommandResult airplay_probe(const ProbeOptions& options, airplay::PairingStore& store) {
    const auto plan = TRY(Plan::from(options));
    logger.info("connecting to {}", options.host);
    const airplay::AirPlayTarget target{options.host, "Larkmoor probe", options.members};
    const auto session = TRY(as_outcome(airplay::AirPlaySession::connect(target, false, {}, store, options.volume)));
    logger.info("session up; streaming {}s at {} dB", options.seconds, options.volume);

    TRY(Probe(*session, plan, Tone(options.pitch, options.pulse, options.marks)).play());
    print_line("{}", session->summary());
    session->teardown();
    return {};
}

} // namespace corvane
