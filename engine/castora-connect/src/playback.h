#pragma once

#include "base/async/spawn.h"
#include "castora_core/session.h"
#include "deck.h"
#include "handover.h"

#include <deque>

namespace castora_connect {

/// Settings to change; the others stay.
struct OptionChanges {
    std::optional<bool> shuffle;
    std::optional<bool> repeat_context;
    std::optional<bool> repeat_track;
};

/// A context to start on.
struct Selection {
    Source source;
    /// At least one must be playable.
    std::vector<Track> tracks;
    SkipTarget target;
    OptionChanges options;
    std::uint32_t position_ms = 0;
    bool paused = false;
};

/// What the active device plays: it keeps the track list and the player in step, and fetches more tracks in the
/// background. Nothing here waits.
class Playback {
public:
    /// `changed` is called whenever `state()` has something new to tell.
    Playback(castora_core::Session session, castora_playback::Player& player, std::function<void()> discontinuity,
             std::function<void()> changed);

    void start(Selection selection);
    void take_over(Handover handover);
    /// Takes in a new version of the current context. One without tracks has them looked up.
    void update_context(const Context& context);

    void play();
    void pause();
    void seek(std::uint32_t position_ms);
    /// To the target if it is among the upcoming tracks, else to the next one.
    void next(const SkipTarget& target = {});
    void previous();
    void set_options(const OptionChanges& changes);
    void enqueue(Track track);
    void set_next_tracks(std::vector<Track> tracks);

    void on_player_event(const castora_playback::PlayerEvent& event);
    void on_autoplay_setting_changed() { settle(); }

    const std::string& context_uri() const { return source_.uri; }
    /// What is heard: after a gapless join, the track before until its end has played out.
    castora_protocol::player::PlayerState state() const {
        return still_heard_.empty() ? player_state(source_, tracks_, deck_.playhead()) : still_heard_.front().state;
    }

private:
    /// The state to show until the output has played what it holds of a track that has gone to it whole.
    struct StillHeard {
        base::Instant until;
        Timestamp service_until;
        castora_protocol::player::PlayerState state;
    };

    /// The state of the track that the player has just run off the end of, as it is heard now.
    castora_protocol::player::PlayerState heard_state() const;
    void hold(castora_protocol::player::PlayerState state, std::chrono::milliseconds unheard);
    /// Shows what the player holds at once: the user has acted.
    void let_go();
    base::Task<> show_when_heard();
    void begin(Source source, std::uint32_t position_ms, bool paused);
    void apply(const OptionChanges& changes);
    void load(std::uint32_t position_ms, Deck::Join join = Deck::Join::Cut);
    void advance(Deck::Join join);
    void go_on();
    void settle();
    void ask_for_autoplay();
    base::Task<> fetch_context();
    base::Task<> fetch_autoplay();

    castora_core::Session session_;
    castora_playback::Player& player_;
    std::function<void()> changed_;

    Source source_;
    TrackList tracks_;
    Deck deck_;

    /// The list holds only the track that a transfer named; its context is on the way.
    bool awaiting_context_ = false;
    bool awaiting_autoplay_ = false;
    /// A track has loaded since autoplay was last asked. Without this, tracks that all fail would be asked for forever.
    bool may_ask_autoplay_ = false;
    /// A move to the next track that has to wait for more tracks.
    std::optional<Deck::Join> pending_advance_;
    /// Earliest first, one for each gapless join that has not been heard yet.
    std::deque<StillHeard> still_heard_;
    base::TaskHandle<> show_heard_;
    base::TaskHandle<> context_lookup_;
    base::TaskHandle<> autoplay_lookup_;
};

} // namespace castora_connect
