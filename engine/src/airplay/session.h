#pragma once

#include "airplay/leg.h"
#include "airplay/pairing.h"
#include "airplay/stream.h"

namespace corvane::airplay {

/// At or below this level, in dB, a receiver is muted.
constexpr float muted_db = -144;

struct AirPlayTarget {
    std::string host;
    /// How this machine presents itself.
    std::string name;
    /// The hosts that play for this one if it leads a home theater.
    std::vector<std::string> members;
    std::uint16_t port = receiver_port;
};

/// Plays to one receiver, or to a home theater. For one thread at a time, and one session at a time.
class AirPlaySession {
public:
    /// Blocks until audio can flow. With `hold`, audio is sent ahead but not played until `release`.
    /// `on_volume` may be empty; `store` is used during this call only.
    static Result<std::unique_ptr<AirPlaySession>, AirPlayError> connect(const AirPlayTarget& target, bool hold,
                                                                         const VolumeListener& on_volume,
                                                                         PairingStore& store, float start_volume_db,
                                                                         const Timing& timing = {});
    /// Hangs up without a word to the receivers, and without waiting for them.
    ~AirPlaySession();

    const std::shared_ptr<PcmQueue>& pcm_queue() const { return context_.queue; }
    const std::shared_ptr<Controls>& controls() const { return context_.controls; }
    const AirPlayStats& stats() const { return context_.stats; }
    Stream& stream() { return *stream_; }

    /// Blocks for the replies. Levels are clamped to -30 ... 0 dB, or mute. Every receiver is tried, and
    /// the first failure is returned.
    Result<void, AirPlayError> set_volume(float decibels);

    void pause();
    void resume();
    void release();

    /// Ends the session, blocking briefly for the receivers' replies. If it was paused, returns how much
    /// audio it had taken and never played. Only destruction may follow.
    Duration teardown();

    /// The receivers that the stream plays on without, as they refused to join it. Safe from any thread.
    std::vector<std::string> left_out() const;

    std::string summary() const;
    /// Blocks while it asks every receiver for its status flags.
    std::string status_report() const;

private:
    explicit AirPlaySession(const Timing& timing) : context_{.timing = timing} {}

    Result<void, AirPlayError> open(const AirPlayTarget& target, const VolumeListener& on_volume, PairingStore& store,
                                    float start_volume_db);
    Result<void, AirPlayError> add_member(const LegPlan& plan, const VolumeListener& on_volume, PairingStore& store);
    Result<ClockIdentity, AirPlayError> wait_for_clock(ClockIdentity receivers_own);
    Result<void, AirPlayError> start_stream(ClockIdentity clock);
    void close();

    SessionContext context_;
    const std::shared_ptr<ClockTracker> tracker_ = std::make_shared<ClockTracker>();
    std::deque<Leg> legs_;
    Links links_{legs_};
    std::optional<Stream> stream_;
};

} // namespace corvane::airplay
