// Input: the life of a Connect device, one step a line. The first character says what happens:
//   c  a player command from a client, as the dealer delivers it (JSON)
//   x  a transfer that carries this playback state (TransferState in JSON)
//   k  a cluster push (Cluster in JSON); this device's id is "ours"
//   e  the player reports on the current track: one of l p s k d r u n x o, then a number
//   a  the application's command: one of p s n b k h r d, then a number
//   p  a push: l and a playlist URI, v and a volume, a and 0 or 1 for autoplay
//   t  that many milliseconds pass
// Every lookup of the service fails at once, without a connection. After each step the device's published state
// must be one that a client can read.

#include "base/async/runtime.h"
#include "base/text.h"
#include "castora_core/dealer/request.h"
#include "castora_protocol/codec.h"
#include "remote_control.h"
#include "support/harness.h"
#include "support/silent_log.h"

#include <unordered_set>

using namespace castora_connect;
using castora_core::dealer::PendingRequest;
using castora_core::dealer::Request;
using castora_core::dealer::Responder;
using castora_core::dealer::TransferCommand;
using castora_protocol::UnknownMembers;
using fuzz::require;

namespace {

namespace event = castora_playback::event;
namespace player = castora_protocol::player;

constexpr std::size_t max_steps = 64;
constexpr std::uint32_t max_wait_ms = 60'000;

class NullSink final : public castora_playback::Sink {
public:
    castora_playback::SinkResult start() override { return {}; }
    castora_playback::SinkResult stop() override { return {}; }
    castora_playback::SinkResult write(const castora_playback::AudioPacket&,
                                       const castora_playback::Converter&) override {
        return {};
    }
};

/// Tracks that never finish loading: what the player does with them comes from the input.
base::Task<base::Result<castora_playback::LoadedTrack>> never_loads(castora_core::SpotifyUri) {
    co_await base::forever();
    co_return base::fail(base::Error::cancelled("never reached"));
}

castora_core::SessionConfig offline() {
    auto config = castora_core::SessionConfig::default_for_os();
    config.device_id = "ours";
    // Not an address, so that the resolver gives up at once; the credentials that every request needs are missing.
    config.service.resolve_host = "no host";
    return config;
}

/// What a client that is shown the track has to be able to read.
void require_readable(const Track& track) {
    require(is_playable(track), "a published track is a track or an episode");
    require(!track.uid().empty(), "a published track has a uid");
    const bool queued = track.metadata().contains(queued_key) && track.metadata().at(queued_key) == "true";
    require(track.provider() == provider::context || track.provider() == provider::queue ||
                track.provider() == provider::autoplay,
            "a published track names its provider");
    require((track.provider() == provider::queue) == queued, "a queued track and only a queued one is marked");
}

void require_readable(const player::PlayerState& state) {
    if (state.has_track()) {
        require_readable(state.track());
    }
    require(state.prev_tracks_size() <= static_cast<int>(TrackList::max_previous), "a short history");
    require(state.next_tracks_size() <= static_cast<int>(TrackList::max_next), "a short list of what comes");
    std::unordered_set<std::string> uids;
    for (const Track& track : state.prev_tracks()) {
        require_readable(track);
    }
    for (const Track& track : state.next_tracks()) {
        require_readable(track);
        require(uids.insert(track.uid()).second, "upcoming tracks have uids of their own");
    }
    require(castora_protocol::write_to_bytes(state).has_value(), "the state can be written");
}

std::uint32_t number_in(std::string_view text) {
    return base::parse_integer<std::uint32_t>(text).value_or(0);
}

class Life {
public:
    Life()
        : player_(
              {}, never_loads, [] { return 1.0; }, [] { return std::make_unique<NullSink>(); }),
          events_(player_.get_player_event_channel()),
          device_({.name = "Fuzz"}, session_, player_, [] {}, publisher_) {}

    void step(char kind, std::string_view text) {
        switch (kind) {
        case 'c':
            if (auto request = Request::parse(text)) {
                remote_.handle({std::move(*request), reply()});
            }
            break;
        case 'x':
            if (auto state = castora_protocol::parse_from_json<castora_protocol::transfer_state::TransferState>(
                    text, UnknownMembers::Ignore)) {
                remote_.handle(
                    {{.sent_by_device_id = "phone", .command = TransferCommand{.data = std::move(*state)}}, reply()});
            }
            break;
        case 'k':
            if (const auto cluster = castora_protocol::parse_from_json<castora_protocol::connect::Cluster>(
                    text, UnknownMembers::Ignore)) {
                device_.on_cluster(*cluster);
            }
            break;
        case 'e': report(text.substr(0, 1), number_in(text.substr(std::min<std::size_t>(1, text.size())))); break;
        case 'a': command(text.substr(0, 1), number_in(text.substr(std::min<std::size_t>(1, text.size())))); break;
        case 'p': push(text.substr(0, 1), text.substr(std::min<std::size_t>(1, text.size()))); break;
        case 't': runtime_.advance(std::chrono::milliseconds(std::min(number_in(text), max_wait_ms))); break;
        default: break;
        }
        settle();
        if (Playback* playback = device_.playback()) {
            require_readable(playback->state());
        }
    }

private:
    Responder reply() { return {"key", replies_.sender}; }

    /// Has the player's events reach the device, as its loop would.
    void settle() {
        runtime_.settle();
        while (const auto next = events_.try_recv()) {
            if (const auto* assigned = std::get_if<event::RequestIdAssigned>(&*next)) {
                request_ = assigned->play_request_id;
            }
            if (Playback* playback = device_.playback()) {
                playback->on_player_event(*next);
            }
            runtime_.settle();
        }
        while (replies_.receiver.try_recv()) {
        }
    }

    void report(std::string_view what, std::uint32_t number) {
        const castora_core::SpotifyUri item(castora_core::SpotifyUri::Kind::Track,
                                            castora_core::SpotifyId::from_raw(base::Bytes(16, 0)).value());
        if (what == "l") {
            player_.emit(event::TrackLoaded{request_, {.track_id = item, .duration_ms = number}});
        } else if (what == "p") {
            player_.emit(event::Playing{request_, number});
        } else if (what == "s") {
            player_.emit(event::Paused{request_, number});
        } else if (what == "k") {
            player_.emit(event::Seeked{request_, number});
        } else if (what == "d") {
            player_.emit(event::PositionDrifted{request_, number});
        } else if (what == "r") {
            player_.emit(event::PositionReport{request_, number});
        } else if (what == "u") {
            player_.emit(event::PreloadDue{request_});
        } else if (what == "n") {
            player_.emit(event::EndOfTrack{request_});
        } else if (what == "x") {
            player_.emit(event::Unavailable{request_});
        } else if (what == "o") {
            player_.emit(event::Stopped{request_});
        }
    }

    /// As the device's loop carries out the application's commands.
    void command(std::string_view what, std::uint32_t number) {
        Playback* playback = device_.playback();
        if (!playback) {
            return;
        }
        if (what == "p") {
            playback->play();
        } else if (what == "s") {
            playback->pause();
        } else if (what == "n") {
            playback->next();
        } else if (what == "b") {
            playback->previous();
        } else if (what == "k") {
            playback->seek(number);
        } else if (what == "h") {
            playback->set_options({.shuffle = number % 2 == 1});
        } else if (what == "r") {
            playback->set_options({.repeat_context = number % 2 == 1});
        } else if (what == "d") {
            remote_.abandon();
            device_.disconnect(number % 2 == 1);
        }
    }

    /// As the device follows what the dealer pushes.
    void push(std::string_view what, std::string_view text) {
        if (what == "l") {
            if (Playback* playback = device_.playback(); playback && playback->context_uri() == text) {
                playback->update_context(Context{});
            }
        } else if (what == "v") {
            device_.set_volume(static_cast<std::uint16_t>(std::min<std::uint32_t>(number_in(text), 65'535)));
        } else if (what == "a") {
            session_.set_user_attributes({{"autoplay", number_in(text) % 2 == 1 ? "1" : "0"}});
            if (Playback* playback = device_.playback()) {
                playback->on_autoplay_setting_changed();
            }
        }
    }

    base::Runtime runtime_{base::Runtime::Time::Driven};
    castora_core::Session session_{offline()};
    castora_playback::Player player_;
    base::Receiver<castora_playback::PlayerEvent> events_;
    castora_playback::PlayRequestId request_ = 0;
    base::Channel<std::string> replies_ = base::make_channel<std::string>();
    StatePublisher publisher_{session_, [this](const auto& cluster) { device_.on_cluster(cluster); }};
    Device device_;
    RemoteControl remote_{session_, device_};
};

} // namespace

void fuzz::exercise(Input input) {
    log_silently();
    Life life;
    std::string_view rest = base::as_text(input);
    for (std::size_t steps = 0; !rest.empty() && steps < max_steps; ++steps) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!line.empty()) {
            life.step(line.front(), line.substr(1));
        }
    }
}
