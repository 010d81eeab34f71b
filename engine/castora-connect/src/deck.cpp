/*
 * Drives the player for one track at a time and keeps a playhead, a position with the time it was
 * taken, from which the current place is worked out without asking the player. The request id
 * returned by a load ties the two together: events with another id are dropped, and no id means
 * that no track is held. Matching events correct the playhead and come back as news, on which
 * Playback decides whether to load, advance or stop.
 */
#include "deck.h"

#include "base/log.h"
#include "base/overloaded.h"

namespace castora_connect {
namespace {

namespace event = castora_playback::event;

constexpr base::Logger logger{"castora_connect::spirc"};

// Compiles for every event type: one without a `play_request_id` gives nullopt, which never equals
// the id that `on_event` holds by then.
std::optional<castora_playback::PlayRequestId> request_of(const castora_playback::PlayerEvent& any) {
    return std::visit(
        [](const auto& each) -> std::optional<castora_playback::PlayRequestId> {
            if constexpr (requires { each.play_request_id; }) {
                return each.play_request_id;
            }
            return std::nullopt;
        },
        any);
}

} // namespace

Deck::Deck(castora_playback::Player& player, std::function<void()> discontinuity, std::function<Timestamp()> clock)
    : player_(player), discontinuity_(std::move(discontinuity)), clock_(std::move(clock)) {}

void Deck::load(const Track& track, std::uint32_t position_ms, bool paused, Join join) {
    if (join == Join::Cut) {
        cut();
    }
    auto uri = playable_uri(track);
    if (!uri) {
        logger.error("cannot play '{}', which is neither a track nor an episode", track.uri());
        return stop();
    }
    request_ = player_.load(std::move(*uri), !paused, position_ms);
    // The duration is left out until TrackLoaded brings it, so a seek before that is not clamped.
    playhead_ = {.timestamp = clock_(), .position_ms = position_ms, .paused = paused, .buffering = true};
    preload_due_ = false;
    preloaded_uri_.clear();
    expected_uri_.clear();
}

void Deck::set_paused(bool paused) {
    // Takes the place reached under the old flag and stamps it anew, so that a pause does not
    // count as played time. Paused at 15000 ms and resumed a minute later, the track goes on from
    // 15000.
    set_position(position_ms());
    playhead_.paused = paused;
    if (paused) {
        player_.pause();
    } else if (request_) {
        player_.play();
    }
    // With no request, no event would come to clear or set the flag, so it is derived here:
    // playing without a track counts as waiting for one.
    if (!request_) {
        playhead_.buffering = !paused;
    }
}

void Deck::seek(std::uint32_t position_ms) {
    cut();
    player_.seek(position_ms);
    // With a duration of 200000 ms, a seek to 250000 puts the playhead at 200000. A Seeked event
    // later replaces this with the player's own figure.
    set_position(playhead_.duration_ms > 0 ? std::min(position_ms, playhead_.duration_ms) : position_ms);
}

void Deck::stop() {
    player_.stop();
    // The preload fields may stay as they are: `expect` ignores them without a request, and `load`
    // clears them.
    request_.reset();
    playhead_ = {.timestamp = clock_()};
}

void Deck::expect(const Track* following) {
    if (!request_ || !following) {
        return;
    }
    // Playback calls this after every change, so the uris remember what was already handed on. The
    // same track is announced once before preloading is due and preloaded once after; a different
    // one goes out again.
    if (preload_due_ && following->uri() != preloaded_uri_) {
        preloaded_uri_ = following->uri();
        if (auto uri = playable_uri(*following)) {
            player_.preload(std::move(*uri));
        }
    } else if (!preload_due_ && following->uri() != expected_uri_) {
        // A seek near the end leaves no time for the lookups ahead of the audio.
        expected_uri_ = following->uri();
        if (auto uri = playable_uri(*following)) {
            player_.expect(std::move(*uri));
        }
    }
}

Deck::News Deck::on_event(const castora_playback::PlayerEvent& any) {
    if (!request_ || request_of(any) != request_) {
        return News::None;
    }
    const auto arrive = [this](std::uint32_t position_ms, bool paused) {
        set_position(position_ms);
        playhead_.paused = paused;
        return News::Changed;
    };
    return std::visit(base::Overloaded{
                          [&](const event::TrackLoaded& loaded) {
                              playhead_.duration_ms = loaded.audio_item.duration_ms;
                              // Must come before buffering is cleared, so that the time spent
                              // loading is not added to the position.
                              set_position(position_ms());
                              playhead_.buffering = false;
                              return News::Loaded;
                          },
                          [&](const event::Playing& playing) { return arrive(playing.position_ms, false); },
                          [&](const event::Paused& paused) { return arrive(paused.position_ms, true); },
                          [&](const event::Seeked& seeked) {
                              set_position(seeked.position_ms);
                              return News::Changed;
                          },
                          [&](const event::PositionDrifted& drifted) {
                              set_position(drifted.position_ms);
                              return News::Changed;
                          },
                          // The playhead runs on from the last start unless playback was held up.
                          [&](const event::PositionReport&) { return News::None; },
                          [&](const event::PreloadDue&) {
                              // Playback answers `None` by calling `expect`, which now takes the
                              // preload branch at once.
                              preload_due_ = true;
                              return News::None;
                          },
                          [&](const event::EndOfTrack&) {
                              run_out();
                              return News::Ended;
                          },
                          [&](const event::Unavailable&) {
                              run_out();
                              return News::Unavailable;
                          },
                          [](const auto&) { return News::None; },
                      },
                      any);
}

void Deck::heard_from(Timestamp began) {
    if (request_ && playhead_.moving()) {
        // Began at 5000 and now 5200 means 200 ms in; a start still ahead is held to the present.
        playhead_.timestamp = std::min(began, clock_());
        playhead_.position_ms = 0;
    }
}

void Deck::cut() {
    if (discontinuity_) {
        player_.cut(discontinuity_);
    }
}

void Deck::set_position(std::uint32_t position_ms) {
    playhead_.timestamp = clock_();
    playhead_.position_ms = position_ms;
}

void Deck::run_out() {
    // Only the id goes. The place and the paused flag stay, because Playback reads them for its
    // next load.
    request_.reset();
    set_position(position_ms());
    playhead_.buffering = !playhead_.paused;
}

} // namespace castora_connect
