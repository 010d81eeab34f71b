/*
 * Functions without state of their own that each draw one conclusion from a player event; the
 * caller keeps the result and passes it in with the next event.
 */
#include "serve/playback_watch.h"

namespace corvane {

std::optional<std::uint32_t> paused_position(const ipc::Envelope& event, std::optional<std::uint32_t> previous) {
    if (event.type == "player.track_changed" || event.type == "player.playing" || event.type == "player.stopped") {
        return std::nullopt;
    }
    // A seek counts only during a pause. Without a previous position the player is not paused, and
    // its seek must not look like one.
    if (event.type == "player.paused" || (event.type == "player.seeked" && previous)) {
        return event.field<std::uint32_t>("position_ms");
    }
    return previous;
}

bool stale_audio_after(const ipc::Envelope& event) {
    return event.type == "player.track_changed" && event.field<bool>("continuous") == false &&
           event.field<bool>("reset_before_decode") != true;
}

std::uint32_t next_unplayable_count(const ipc::Envelope& event, std::uint32_t count) {
    if (event.type == "engine.error" && event.field<std::string>("code") == "track_unavailable") {
        return count + 1;
    }
    return event.type == "player.playing" ? 0 : count;
}

std::optional<std::uint32_t> rewind_by(std::optional<std::uint32_t> paused_at, std::chrono::nanoseconds held) {
    if (!paused_at || held.count() <= 0) {
        return std::nullopt;
    }
    // Rounded up so that no unheard audio is skipped: 1.2 ms gives 2.
    return static_cast<std::uint32_t>(std::chrono::ceil<std::chrono::milliseconds>(held).count());
}

} // namespace corvane
