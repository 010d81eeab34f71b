#include "spotify/herald.h"

#include "ipc/event.h"

namespace corvane::spotify {
namespace {

/// Whatever was still to be heard has been thrown away or stopped.
bool is_jump(const ipc::Envelope& envelope) {
    return envelope.type == "player.paused" || envelope.type == "player.seeked" || envelope.type == "player.stopped" ||
           envelope.type == "spotify.inactive" ||
           (envelope.type == "player.track_changed" && envelope.field<bool>("continuous") != true);
}

/// What describes the music as the player hands it over.
bool is_about_the_music(const ipc::Envelope& envelope) {
    return envelope.type == "player.track_changed" || envelope.type == "player.playing" ||
           envelope.type == "player.position_changed" || envelope.type == "engine.error";
}

} // namespace

std::vector<ipc::Envelope> Herald::take(const castora_playback::PlayerEvent& player_event,
                                        std::optional<ipc::Envelope> envelope, base::Instant now) {
    namespace event = castora_playback::event;
    if (const auto* end = std::get_if<event::EndOfTrack>(&player_event)) {
        end_heard_at_ = std::max(end_heard_at_, now + end->unheard);
    }
    std::vector<ipc::Envelope> out = release(now);
    if (paused_at_ && envelope && envelope->type == "player.playing") {
        // What waits has waited for the output, which held it through the pause.
        const base::Duration paused_for = now - *std::exchange(paused_at_, std::nullopt);
        end_heard_at_ += paused_for;
        for (auto& waiting : waiting_) {
            waiting.due += paused_for;
        }
        if (end_heard_at_ > now) {
            out.push_back(at_place_heard(std::move(*envelope), now));
            return out;
        }
    }
    if (std::holds_alternative<event::RequestIdAssigned>(player_event)) {
        if (!next_follows_) {
            cut(out);
        }
        next_follows_ = false;
    } else if (std::holds_alternative<event::EndOfTrack>(player_event) ||
               std::holds_alternative<event::Unavailable>(player_event)) {
        next_follows_ = true;
    } else if (std::holds_alternative<event::Cut>(player_event)) {
        // The end of the track before has been thrown away: what comes next does not follow it. What waits is
        // dropped by the load that comes next, not here: the cut of a seek comes before its `Seeked`, which lets the
        // track that is seeked be told first, if it has just begun to sound.
        next_follows_ = false;
    }
    if (!envelope) {
        return out;
    }
    if (envelope->type == "player.paused" && paused_at_) {
        // The player pauses the next track as it loads during the pause: the one that is heard was told already.
        return out;
    }
    if (envelope->type == "player.paused" && end_heard_at_ > now && told_duration_ms_) {
        paused_at_ = now;
        out.push_back(at_place_heard(std::move(*envelope), now));
        return out;
    }
    if (is_jump(*envelope)) {
        paused_at_.reset();
        for (auto& waiting : waiting_) {
            out.push_back(std::move(waiting.envelope));
        }
        waiting_.clear();
        end_heard_at_ = {};
    } else if (is_about_the_music(*envelope) && (end_heard_at_ > now || !waiting_.empty() || paused_at_)) {
        // A position of the new track that comes before its start is heard would be ahead of the music.
        if (envelope->type != "player.position_changed") {
            waiting_.push_back({std::max(end_heard_at_, now), std::move(*envelope)});
        }
        return out;
    }
    out.push_back(std::move(*envelope));
    remember(out);
    return out;
}

ipc::Envelope Herald::at_place_heard(ipc::Envelope envelope, base::Instant now) const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_heard_at_ - now).count();
    const auto position = std::max<std::int64_t>(0, static_cast<std::int64_t>(*told_duration_ms_) - left);
    return ipc::Event::of(std::move(envelope.type), {{"position_ms", position}});
}

void Herald::remember(const std::vector<ipc::Envelope>& out) {
    for (const auto& envelope : out) {
        if (envelope.type == "player.track_changed") {
            told_duration_ms_ = envelope.field<std::uint32_t>("duration_ms");
        }
    }
}

void Herald::cut(std::vector<ipc::Envelope>& out) {
    for (auto& waiting : waiting_) {
        if (waiting.envelope.type == "engine.error") {
            out.push_back(std::move(waiting.envelope));
        }
    }
    waiting_.clear();
    end_heard_at_ = {};
    paused_at_.reset();
}

std::vector<ipc::Envelope> Herald::release(base::Instant now) {
    std::vector<ipc::Envelope> out;
    while (!paused_at_ && !waiting_.empty() && waiting_.front().due <= now) {
        out.push_back(std::move(waiting_.front().envelope));
        waiting_.pop_front();
    }
    remember(out);
    return out;
}

std::optional<base::Instant> Herald::next_release() const {
    if (waiting_.empty() || paused_at_) {
        return std::nullopt;
    }
    return waiting_.front().due;
}

} // namespace corvane::spotify
