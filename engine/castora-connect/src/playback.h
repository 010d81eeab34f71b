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
    /// Back to where the output fell silent, after it has thrown away what it held while paused: `position_ms` is the
    /// player's own place less what was thrown away.
    void rewind(std::uint32_t position_ms);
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
    castora_protocol::player::PlayerState state() const;

private:
    /// A track that has gone to the output whole and is heard until `until`: the list as it was while it played, which
    /// takes in every change since, and its place.
    struct StillHeard {
        base::Instant until;
        Timestamp service_until;
        TrackList tracks;
        Playhead playhead;
        /// How long it was still to be heard when playback paused: the output keeps what it holds through a pause.
        base::Duration left{};
    };

    /// The place of the track that the player has just run off the end of, as it is heard now.
    Playhead heard_playhead() const;
    void hold(std::chrono::milliseconds unheard);
    /// Shows what the player holds at once: the user has acted on what comes next.
    void let_go();
    /// The tracks still heard wait with the output through a pause, and go on when it plays again.
    void pause_heard();
    /// False if no track still heard was paused.
    bool resume_heard();
    /// The user acts on the track that is heard: it is taken up again with the list as it was. False if none was held.
    bool take_up_heard();
    /// The player has paused by itself, as it does when its output fails: the track that was heard is taken up,
    /// paused, where it was heard.
    void take_up_after_failure();
    /// What follows the track that is heard, in order: those that the output holds, then the list's.
    std::vector<Track> heard_next() const;
    /// A change to the list applies to the lists of the tracks still heard too, so that none is lost.
    void edit_lists(const std::function<void(TrackList&)>& edit);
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
