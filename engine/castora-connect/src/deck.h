#pragma once

#include "castora_playback/player.h"
#include "playhead.h"
#include "track.h"

#include <functional>
#include <optional>

namespace castora_connect {

/// The player as the device uses it: one track, the place in it, and the track to have ready next.
class Deck {
public:
    /// How a track follows the audio before it.
    enum class Join { Cut, Gapless };
    /// What a player event means for the device.
    enum class News { None, Changed, Loaded, Ended, Unavailable };

    /// `discontinuity` may be empty.
    Deck(castora_playback::Player& player, std::function<void()> discontinuity, std::function<Timestamp()> clock);

    /// A track that cannot be played is let go, as by `stop`.
    void load(const Track& track, std::uint32_t position_ms, bool paused, Join join);
    void set_paused(bool paused);
    /// For a track that the deck holds.
    void seek(std::uint32_t position_ms);
    /// Lets the track go and pauses at the start.
    void stop();
    /// Names what would follow now. It is looked up ahead at once, and preloaded when the time has come.
    void expect(const Track* following);

    News on_event(const castora_playback::PlayerEvent& event);
    /// The track that the player took up without a gap began to sound then, later than the player took it up.
    void heard_from(Timestamp began);

    /// False once the track has ended, failed or been stopped.
    bool holds_track() const { return request_.has_value(); }
    const Playhead& playhead() const { return playhead_; }
    std::uint32_t position_ms() const { return playhead_.position_at(clock_()); }

private:
    void cut();
    void set_position(std::uint32_t position_ms);
    void run_out();

    castora_playback::Player& player_;
    std::function<void()> discontinuity_;
    std::function<Timestamp()> clock_;

    std::optional<castora_playback::PlayRequestId> request_;
    Playhead playhead_;
    bool preload_due_ = false;
    std::string preloaded_uri_;
    std::string expected_uri_;
};

} // namespace castora_connect
