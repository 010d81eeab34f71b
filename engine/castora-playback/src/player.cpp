#include "castora_playback/player.h"

#include "base/async/spawn.h"
#include "base/log.h"
#include "output.h"
#include "playout_clock.h"
#include "track_stream.h"

namespace castora_playback {
namespace {

using castora_core::SpotifyUri;
using std::chrono::milliseconds;

constexpr base::Logger logger{"castora_playback::player"};

/// A track with a stream that has produced its first packet.
struct ReadyTrack {
    LoadedTrack loaded;
    std::unique_ptr<TrackStream> stream;

    /// The old stream goes first: a file has one reader.
    void restart_at(std::uint32_t position_ms) {
        stream.reset();
        stream = std::make_unique<TrackStream>(loaded, position_ms);
    }
};

struct Preload {
    SpotifyUri uri;
    base::TaskHandle<base::Result<ReadyTrack>> task;
};

base::Task<base::Result<ReadyTrack>> preload_track(TrackLoader loader, SpotifyUri uri) {
    ReadyTrack track{.loaded = CO_TRY(co_await loader(uri))};
    track.restart_at(0);
    CO_TRY(co_await track.stream->ready());
    co_return track;
}

} // namespace

class Player::Impl {
public:
    Impl(PlayerConfig config, TrackLoader loader, VolumeGetter volume, SinkBuilder build_sink,
         TrackLookAhead look_ahead)
        : config_(config),
          loader_(std::move(loader)),
          look_ahead_(std::move(look_ahead)),
          output_(std::move(build_sink), std::move(volume), frames_in(config.position_update_interval.count())) {}

    base::Receiver<PlayerEvent> subscribe() {
        auto [sender, receiver] = base::make_channel<PlayerEvent>();
        subscribers_.push_back(std::move(sender));
        return std::move(receiver);
    }

    void emit(const PlayerEvent& event) {
        std::erase_if(subscribers_, [&](const auto& subscriber) { return !subscriber.send(event); });
    }

    PlayRequestId load(SpotifyUri uri, bool start_playing, std::uint32_t position_ms) {
        unload(State::Loading);
        wants_to_play_ = start_playing;
        position_ms_ = position_ms;
        preload_announced_ = false;
        emit(event::RequestIdAssigned{++request_});

        auto preload = std::exchange(preload_, std::nullopt);
        if (preload && preload->uri != uri) {
            preload.reset();
        }
        if (!preload || !preload->task.finished()) {
            emit(event::Loading{request_, position_ms});
        }
        transition_ = base::spawn(load_and_start(std::move(uri), std::move(preload)));
        return request_;
    }

    void preload(SpotifyUri uri) {
        if (!preload_ || preload_->uri != uri) {
            preload_ = Preload{uri, base::spawn(preload_track(loader_, uri))};
            emit(event::Preloading{std::move(uri)});
        }
    }

    void expect(SpotifyUri uri) {
        if (look_ahead_) {
            look_ahead_(std::move(uri));
        }
    }

    void play() {
        wants_to_play_ = true;
        if (state_ == State::Paused) {
            start_output();
        }
    }

    void pause() {
        const bool wanted_to_play = std::exchange(wants_to_play_, false);
        if (state_ == State::Playing) {
            pause_output();
        } else if (state_ == State::PlayingOut) {
            // The output throws away the end of the last track that it still holds: the track is left where it fell
            // silent, not stopped.
            const std::uint32_t heard = heard_ms();
            unload(State::Stopped);
            output_.stop();
            clock_.flushed(base::now());
            emit(event::Cut{});
            emit(event::Paused{request_, heard});
        } else if ((state_ == State::Loading || state_ == State::Ended) && wanted_to_play) {
            // The next track may take long, and the output may still be playing what it holds of the last track.
            output_.stop();
            clock_.pause(base::now());
            emit(event::Paused{request_, position_ms_});
        }
    }

    void seek(std::uint32_t position_ms) {
        if (state_ == State::Loading) {
            position_ms_ = position_ms;
        } else if (track_) {
            output_.idle();
            clock_.flushed(base::now());
            position_ms_ = std::min(position_ms, duration_ms(track_->loaded));
            track_->restart_at(position_ms_);
            emit(event::Seeked{request_, position_ms_});
            if (state_ == State::Playing) {
                clock_.resume(base::now());
                output_.play(track_->stream->packets());
                reporter_ = base::spawn(report_heard());
            }
            // No report may come before the end to announce it.
            announce_preload();
        }
    }

    void stop() {
        preload_.reset();
        if (state_ == State::Ended && wants_to_play_) {
            // Outputs throw away what they hold on `Stopped`, and that is the end of the last track.
            state_ = State::PlayingOut;
            output_.finish();
            transition_ = base::spawn(stop_after(clock_.backlog(base::now()) + config_.output_latency));
        } else if (state_ != State::Stopped) {
            unload(State::Stopped);
            stop_output();
        }
    }

    std::optional<TrackPlace> place() const {
        if (!track_ || !track_->stream) {
            return std::nullopt;
        }
        return TrackPlace{track_->loaded.item.track_id, track_->stream->position_ms()};
    }

    void cut(const std::function<void()>& discard) {
        output_.idle();
        discard();
        clock_.flushed(base::now());
        emit(event::Cut{});
    }

private:
    /// `Ended` follows a track that ran out or failed, and leaves the sink running for the next. `PlayingOut` is the
    /// wait between a `stop` in that state and `Stopped`.
    enum class State { Stopped, Loading, Paused, Playing, Ended, PlayingOut };

    /// As far as a position may go: the metadata need not state a duration.
    static std::uint32_t duration_ms(const LoadedTrack& track) {
        return track.item.duration_ms > 0 ? track.item.duration_ms : UINT32_MAX;
    }

    void unload(State next) {
        transition_ = {};
        reporter_ = {};
        output_.idle();
        track_.reset();
        state_ = next;
    }

    base::Task<> load_and_start(SpotifyUri uri, std::optional<Preload> preload) {
        auto track = co_await prepare(uri, std::move(preload));
        if (!track) {
            logger.warn("could not load {}: {}", uri, track.error());
            state_ = State::Ended;
            emit(event::Unavailable{request_});
            co_return;
        }
        track_ = std::move(*track);
        logger.info("loaded {}", uri);
        emit(event::TrackLoaded{request_, track_->loaded.item});
        if (wants_to_play_) {
            start_output();
        } else {
            pause_output();
        }
    }

    base::Task<base::Result<ReadyTrack>> prepare(SpotifyUri uri, std::optional<Preload> preload) {
        std::optional<ReadyTrack> track;
        if (preload) {
            // What failed half a minute ago may work now.
            if (auto preloaded = co_await preload->task.join()) {
                track = std::move(*preloaded);
            }
        }
        if (!track) {
            track = ReadyTrack{.loaded = CO_TRY(co_await loader_(uri))};
        }
        // A seek may move the start during each wait.
        while (!track->stream || track->stream->position_ms() != position_ms_) {
            position_ms_ = std::min(position_ms_, duration_ms(track->loaded));
            track->restart_at(position_ms_);
            CO_TRY(co_await track->stream->ready());
        }
        co_return std::move(*track);
    }

    void start_output() {
        state_ = State::Playing;
        clock_.resume(base::now());
        output_.play(track_->stream->packets());
        emit(event::Playing{request_, heard_ms()});
        reporter_ = base::spawn(report_heard());
        announce_preload();
    }

    void pause_output() {
        state_ = State::Paused;
        reporter_ = {};
        output_.stop();
        catch_up();
        clock_.pause(base::now());
        emit(event::Paused{request_, heard_ms()});
        announce_preload();
    }

    void stop_output() {
        state_ = State::Stopped;
        output_.stop();
        clock_.flushed(base::now());
        emit(event::Stopped{request_});
    }

    base::Task<> stop_after(base::Duration delay) {
        co_await base::sleep_for(delay);
        stop_output();
    }

    /// Takes over the output's position. False when the output has fallen behind the clock.
    bool catch_up() {
        const std::uint32_t before = std::exchange(position_ms_, track_->stream->position_ms());
        return clock_.hand_over(base::now(), milliseconds(position_ms_ - before));
    }

    void announce_preload() {
        const auto remaining = milliseconds(duration_ms(track_->loaded)) - milliseconds(position_ms_);
        if (remaining <= config_.preload_lead && !std::exchange(preload_announced_, true)) {
            emit(event::PreloadDue{request_});
        }
    }

    base::Task<> follow_output() {
        while (true) {
            std::visit([this](const auto& report) { handle(report); }, co_await output_.next_report());
        }
    }

    /// The listener hears the position only from now on.
    void handle(Output::Began) {
        if (!clock_.begin(base::now())) {
            emit(event::PositionDrifted{request_, heard_ms()});
        }
    }

    void handle(const Output::Progressed& progressed) {
        const bool in_time = catch_up();
        if (progressed.unplayed) {
            // What the output took after it counted is still to be played as well.
            const milliseconds since(position_ms_ - std::min(position_ms_, milliseconds_in(progressed.counted_at)));
            clock_.counted(base::now(), *progressed.unplayed + since);
        }
        if (!in_time) {
            emit(event::PositionDrifted{request_, heard_ms()});
        }
        announce_preload();
    }

    /// How far the listener has got: what the output still holds has not been heard yet. Negative while the output
    /// still plays what came before the track.
    base::Duration heard(base::Instant now) const { return milliseconds(position_ms_) - clock_.backlog(now); }
    std::uint32_t heard_ms() const {
        const milliseconds at = std::chrono::floor<milliseconds>(heard(base::now()));
        return static_cast<std::uint32_t>(std::max(at, milliseconds::zero()).count());
    }

    /// Tells the place that is heard each time it reaches a whole second, which is what a clock of minutes and seconds
    /// shows: a report at any other time would show the second before for up to a second.
    base::Task<> report_heard() {
        while (true) {
            const base::Instant now = base::now();
            const base::Duration at = heard(now);
            const base::Duration next = at < base::Duration::zero()
                                            ? base::Duration::zero()
                                            : std::chrono::floor<std::chrono::seconds>(at) + std::chrono::seconds(1);
            // Just past it, so that no rounding puts the report into the second before.
            co_await base::sleep_until(now + (next - at) + milliseconds(1));
            emit(event::PositionReport{request_, heard_ms()});
        }
    }

    void handle(const Output::Ended& ended) {
        catch_up();
        unload(State::Ended);
        const auto unheard = ended.unplayed.value_or(clock_.backlog(base::now()));
        emit(event::EndOfTrack{request_, std::chrono::floor<milliseconds>(unheard)});
    }

    void handle(const Output::BrokeOff& report) {
        logger.warn("{} broke off: {}", track_->loaded.item.track_id, report.error);
        catch_up();
        unload(State::Ended);
        emit(event::Unavailable{request_});
    }

    void handle(const SinkError& error) {
        logger.error("{}; pausing", error);
        pause();
    }

    const PlayerConfig config_;
    const TrackLoader loader_;
    const TrackLookAhead look_ahead_;
    std::vector<base::Sender<PlayerEvent>> subscribers_;
    Output output_;
    PlayoutClock clock_;

    State state_ = State::Stopped;
    PlayRequestId request_ = 0;
    bool wants_to_play_ = false;
    bool preload_announced_ = false;
    /// Where the track is to start while it loads; then the position last reported.
    std::uint32_t position_ms_ = 0;
    std::optional<ReadyTrack> track_;
    std::optional<Preload> preload_;

    /// The load or the delayed stop that is under way.
    base::TaskHandle<> transition_;
    /// While the output plays.
    base::TaskHandle<> reporter_;
    base::TaskHandle<> follower_ = base::spawn(follow_output());
};

Player::Player(PlayerConfig config, TrackLoader loader, VolumeGetter volume, SinkBuilder build_sink,
               TrackLookAhead look_ahead)
    : impl_(std::make_unique<Impl>(config, std::move(loader), std::move(volume), std::move(build_sink),
                                   std::move(look_ahead))) {}

Player::~Player() = default;

base::Receiver<PlayerEvent> Player::get_player_event_channel() {
    return impl_->subscribe();
}

PlayRequestId Player::load(SpotifyUri track, bool start_playing, std::uint32_t position_ms) {
    return impl_->load(std::move(track), start_playing, position_ms);
}

void Player::preload(SpotifyUri track) {
    impl_->preload(std::move(track));
}

void Player::expect(SpotifyUri track) {
    impl_->expect(std::move(track));
}

void Player::play() {
    impl_->play();
}

void Player::pause() {
    impl_->pause();
}

void Player::seek(std::uint32_t position_ms) {
    impl_->seek(position_ms);
}

void Player::stop() {
    impl_->stop();
}

void Player::cut(const std::function<void()>& discard) {
    impl_->cut(discard);
}

std::optional<TrackPlace> Player::place() const {
    return impl_->place();
}

void Player::emit(const PlayerEvent& event) {
    impl_->emit(event);
}

} // namespace castora_playback
