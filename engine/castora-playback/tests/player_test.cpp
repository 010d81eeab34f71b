#include "base/async/runtime.h"
#include "castora_audio/memory_file.h"
#include "castora_playback/player.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>
#include <random>
#include <source_location>

namespace castora_playback {
namespace {

using namespace std::chrono_literals;
using castora_core::SpotifyUri;
using Samples = std::vector<std::int16_t>;

/// Noise does not compress, so a place in the file is a place in the track.
struct Track {
    Track(std::uint8_t number, std::uint32_t length_ms)
        : uri(SpotifyUri::Kind::Track, *castora_core::SpotifyId::from_raw(base::Bytes(16, number))),
          samples(frames_in(length_ms) * channel_count) {
        std::ranges::generate(samples, std::mt19937(number));
        const auto collect = [](const FLAC__StreamEncoder*, const FLAC__byte* bytes, std::size_t count, std::uint32_t,
                                std::uint32_t, void* into) {
            base::append(*static_cast<base::Bytes*>(into), base::ByteView(bytes, count));
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        };
        const std::vector<FLAC__int32> wide(samples.begin(), samples.end());
        FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
        FLAC__stream_encoder_set_total_samples_estimate(encoder, frames_in(length_ms));
        FLAC__stream_encoder_init_stream(encoder, collect, nullptr, nullptr, nullptr, &file);
        FLAC__stream_encoder_process_interleaved(encoder, wide.data(), frames_in(length_ms));
        FLAC__stream_encoder_finish(encoder);
        FLAC__stream_encoder_delete(encoder);
    }

    Samples from(std::uint32_t position_ms) const {
        return {samples.begin() + frames_in(position_ms) * channel_count, samples.end()};
    }

    SpotifyUri uri;
    Samples samples;
    base::Bytes file;
    std::uint64_t stalls_at = UINT64_MAX;
    bool loads = true;
    int load_count = 0;
};

/// What the sink was given. Writes block once `room` packets have been taken.
struct Recording {
    std::mutex mutex;
    std::condition_variable changed;
    Samples samples;
    std::string calls;
    /// For each packet written, how many cuts there had been when the output took it; -1 if it never said.
    std::vector<int> cuts_before;
    int cuts = 0;
    int room = INT32_MAX;
    bool blocked = false;
    bool refuses = false;
    /// What the sink says it has still to play, as a receiver counts it.
    std::optional<base::Duration> unplayed;
    /// How many frames the sink had taken when it last counted.
    std::uint64_t counted_at = 0;

    auto with(auto access) {
        const std::scoped_lock lock(mutex);
        changed.notify_all();
        return access(*this);
    }
};

class RecordingSink final : public Sink {
public:
    explicit RecordingSink(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}

    SinkResult start() override { return note("start "); }
    SinkResult stop() override { return note("stop "); }
    void finish() override { note("finish "); }

    SinkResult write(const AudioPacket& packet, const Converter& converter) override {
        Recording& recording = *recording_;
        std::unique_lock lock(recording.mutex);
        recording.blocked = true;
        recording.changed.notify_all();
        recording.changed.wait(lock, [&] { return recording.room > 0; });
        recording.blocked = false;
        if (std::exchange(recording.refuses, false)) {
            return base::fail(SinkError{SinkError::Kind::OnWrite, "gone"});
        }
        --recording.room;
        recording.cuts_before.push_back(std::exchange(cuts_when_taken_, -1));
        std::ranges::copy(converter.f64_to_s16(packet.samples), std::back_inserter(recording.samples));
        return {};
    }

    void before_packet() override {
        cuts_when_taken_ = recording_->with([](Recording& recording) { return recording.cuts; });
    }

    std::optional<base::Duration> unplayed() const override {
        return recording_->with([](Recording& recording) {
            recording.counted_at = recording.samples.size() / channel_count;
            return recording.unplayed;
        });
    }

private:
    SinkResult note(const char* call) {
        recording_->with([&](Recording& recording) { recording.calls += call; });
        return {};
    }

    std::shared_ptr<Recording> recording_;
    int cuts_when_taken_ = -1;
};

class PlayerTest : public testing::Test {
protected:
    PlayerTest() { mixer_->set_volume(Mixer::full_volume); }
    ~PlayerTest() override { set_room(INT32_MAX); }

    base::Task<base::Result<LoadedTrack>> load(SpotifyUri uri) {
        Track& track = uri == first_.uri ? first_ : second_;
        ++track.load_count;
        if (!track.loads) {
            co_return base::fail(base::Error::not_found("no such track"));
        }
        co_return LoadedTrack{{.track_id = uri, .duration_ms = milliseconds_in(track.samples.size() / channel_count)},
                              Codec::Flac,
                              std::make_shared<castora_audio::MemoryFile>(track.file, track.stalls_at)};
    }

    /// Passes over position reports and preload notices; any other event is a failure.
    template <class Event>
    Event next(std::source_location caller = std::source_location::current()) {
        std::optional<PlayerEvent> found;
        EXPECT_TRUE(runtime_.run_until([&] {
            do {
                found = events_.try_recv();
            } while (found && !std::holds_alternative<Event>(*found) && is_routine(*found));
            return found.has_value();
        }));
        EXPECT_TRUE(found && std::holds_alternative<Event>(*found))
            << "event " << (found ? static_cast<int>(found->index()) : -1) << " came first, waited for at line "
            << caller.line();
        return std::get<Event>(found.value());
    }

    static bool is_routine(const PlayerEvent& any) {
        return std::holds_alternative<event::PositionReport>(any) || std::holds_alternative<event::PreloadDue>(any) ||
               std::holds_alternative<event::Preloading>(any) || std::holds_alternative<event::Loading>(any);
    }

    void start(const Track& track, std::uint32_t position_ms = 0) {
        const PlayRequestId request = player_->load(track.uri, true, position_ms);
        EXPECT_EQ(next<event::RequestIdAssigned>().play_request_id, request);
        EXPECT_EQ(next<event::TrackLoaded>().audio_item.track_id, track.uri);
        EXPECT_EQ(next<event::Playing>().position_ms, position_ms);
    }

    void wait_for_sink(const std::function<bool(Recording&)>& condition) {
        ASSERT_TRUE(runtime_.run_until([&] { return recording_->with(condition); }));
    }
    void set_room(int packets) {
        recording_->with([&](Recording& recording) { recording.room = packets; });
    }
    Samples take_samples() {
        return recording_->with([](Recording& recording) { return std::exchange(recording.samples, {}); });
    }

    base::Runtime runtime_{base::Runtime::Time::Driven};
    Track first_{1, 2500};
    Track second_{2, 1234};
    std::shared_ptr<Recording> recording_ = std::make_shared<Recording>();
    std::shared_ptr<SoftMixer> mixer_ = std::make_shared<SoftMixer>();
    std::optional<Player> player_{std::in_place, PlayerConfig{.preload_lead = 1s},
                                  std::bind_front(&PlayerTest::load, this), mixer_->get_soft_volume(),
                                  [recording = recording_] { return std::make_unique<RecordingSink>(recording); }};
    base::Receiver<PlayerEvent> events_ = player_->get_player_event_channel();
};

TEST_F(PlayerTest, JoinsAPreloadedTrackAndStopsOnlyWhenItsEndHasBeenHeard) {
    start(first_);
    next<event::PreloadDue>();
    player_->preload(second_.uri);
    // The sink took the track at once, so all of it is still to be heard.
    EXPECT_EQ(next<event::EndOfTrack>().unheard, 2500ms);
    runtime_.advance(1500ms);
    start(second_);
    EXPECT_EQ(next<event::EndOfTrack>().unheard, 2234ms);

    Samples both = first_.samples;
    both.insert(both.end(), second_.samples.begin(), second_.samples.end());
    EXPECT_TRUE(take_samples() == both);
    EXPECT_EQ(second_.load_count, 1);

    player_->stop();
    runtime_.advance(2233ms + PlayerConfig{}.output_latency);
    EXPECT_FALSE(events_.try_recv());
    runtime_.advance(1ms);
    next<event::Stopped>();
    wait_for_sink([](Recording& recording) { return recording.calls.ends_with("stop "); });
    EXPECT_EQ(recording_->with([](Recording& recording) { return recording.calls; }), "start finish stop ");
}

TEST_F(PlayerTest, AfterASeekWhoseAudioComesLateStopsOnlyWhenTheEndHasBeenHeard) {
    set_room(0);
    start(first_);
    player_->seek(1500);
    next<event::Seeked>();
    // The output has thrown away what it held, and what follows the seek reaches it only now.
    runtime_.advance(800ms);
    set_room(INT32_MAX);
    EXPECT_EQ(next<event::EndOfTrack>().unheard, 1000ms);

    player_->stop();
    runtime_.advance(999ms + PlayerConfig{}.output_latency);
    EXPECT_FALSE(events_.try_recv());
    runtime_.advance(1ms);
    next<event::Stopped>();
}

TEST_F(PlayerTest, APauseDoesNotWaitForTheEndOfTheLastTrackAndLeavesItWhereItFellSilent) {
    start(second_);
    const auto unheard = next<event::EndOfTrack>().unheard;
    player_->stop();
    runtime_.advance(500ms);
    player_->pause();
    // What the output held is thrown away, so nothing loaded after follows it.
    next<event::Cut>();
    EXPECT_EQ(next<event::Paused>().position_ms, 1234 - (unheard - 500ms).count());
    wait_for_sink([](Recording& recording) { return recording.calls.ends_with("stop "); });
    EXPECT_FALSE(events_.try_recv());
}

TEST_F(PlayerTest, ObeysWhileTheSinkIsBlockedAndLosesNothingToAPause) {
    set_room(3);
    start(first_);
    wait_for_sink([](Recording& recording) { return recording.blocked; });
    // Four packets have gone to the output, and as much is heard as time has passed.
    ASSERT_GT(milliseconds_in(4 * Decoder::packet_frames), 100U);
    runtime_.advance(100ms);
    player_->pause();
    EXPECT_EQ(next<event::Paused>().position_ms, 100U);
    runtime_.advance(1s);
    player_->play();
    EXPECT_EQ(next<event::Playing>().position_ms, 100U);
    player_->pause();
    next<event::Paused>();
    player_->play();
    next<event::Playing>();
    set_room(INT32_MAX);
    next<event::EndOfTrack>();
    EXPECT_TRUE(take_samples() == first_.samples);
    EXPECT_EQ(recording_->with([](Recording& recording) { return recording.calls; }), "start stop start ");

    set_room(0);
    start(second_);
    wait_for_sink([](Recording& recording) { return recording.blocked; });
    player_.reset();
}

TEST_F(PlayerTest, APacketOnItsWayToTheSinkWhenTheTrackIsCutIsOlderThanTheCut) {
    set_room(2);
    start(first_);
    wait_for_sink([](Recording& recording) { return recording.blocked; });
    player_->cut([&] { recording_->with([](Recording& recording) { ++recording.cuts; }); });
    next<event::Cut>();
    player_->seek(1000);
    next<event::Seeked>();
    set_room(INT32_MAX);
    next<event::EndOfTrack>();

    // The third packet was taken before the cut, and written after it.
    const auto cuts_before = recording_->with([](Recording& recording) { return recording.cuts_before; });
    ASSERT_GT(cuts_before.size(), 3U);
    EXPECT_EQ(std::vector(cuts_before.begin(), cuts_before.begin() + 3), std::vector({0, 0, 0}));
    EXPECT_EQ(std::ranges::count(cuts_before, 1), std::ssize(cuts_before) - 3);
}

TEST_F(PlayerTest, ObeysWhileTheFileStalls) {
    first_.stalls_at = first_.file.size() / 2;
    start(first_);
    // The time passes once the output has begun: audio that came later would have been silence.
    wait_for_sink([](Recording& recording) { return !recording.samples.empty(); });
    runtime_.settle();
    runtime_.advance(1100ms);
    next<event::PositionReport>();
    player_->pause();
    next<event::Paused>();
    player_->seek(2400);
    EXPECT_EQ(next<event::Seeked>().position_ms, 2400U);
    player_->play();
    EXPECT_EQ(next<event::Playing>().position_ms, 2400U);
    player_->stop();
    next<event::Stopped>();
    runtime_.advance(1s);

    first_.stalls_at = 0;
    player_->load(first_.uri, true, 700);
    next<event::RequestIdAssigned>();
    runtime_.settle();
    player_->pause();
    EXPECT_EQ(next<event::Paused>().position_ms, 700U);
    start(second_);
    next<event::EndOfTrack>();
}

TEST_F(PlayerTest, SeeksWhileLoadingWhilePausedAndPastTheEnd) {
    player_->load(first_.uri, false, 100);
    player_->seek(300);
    next<event::RequestIdAssigned>();
    next<event::TrackLoaded>();
    EXPECT_EQ(next<event::Paused>().position_ms, 300U);
    player_->seek(2001);
    EXPECT_EQ(next<event::Seeked>().position_ms, 2001U);
    player_->play();
    next<event::Playing>();
    next<event::EndOfTrack>();
    EXPECT_TRUE(take_samples() == first_.from(2001));

    runtime_.advance(1s);
    player_->load(first_.uri, true, UINT32_MAX);
    next<event::RequestIdAssigned>();
    next<event::TrackLoaded>();
    EXPECT_EQ(next<event::Playing>().position_ms, 2500U);
    next<event::EndOfTrack>();
    EXPECT_TRUE(take_samples().empty());
}

TEST_F(PlayerTest, ASeekIntoTheLeadAnnouncesThePreloadAtOnce) {
    player_->load(first_.uri, false, 0);
    next<event::RequestIdAssigned>();
    next<event::TrackLoaded>();
    next<event::Paused>();
    player_->seek(1600);
    next<event::Seeked>();
    EXPECT_TRUE(std::holds_alternative<event::PreloadDue>(events_.try_recv().value_or(event::Stopped{})));
}

TEST_F(PlayerTest, ASinkErrorPauses) {
    recording_->with([](Recording& recording) { recording.refuses = true; });
    start(second_);
    next<event::Paused>();
    wait_for_sink([](Recording& recording) { return recording.calls == "start stop "; });
    mixer_->set_volume(0);
    player_->play();
    next<event::Playing>();
    next<event::EndOfTrack>();
    EXPECT_TRUE(take_samples() == Samples(second_.samples.size() - Decoder::packet_frames * channel_count));
}

TEST_F(PlayerTest, AFailedPreloadIsSilentAndTriedAgain) {
    second_.loads = false;
    player_->preload(second_.uri);
    runtime_.settle();
    second_.loads = true;
    start(second_);
    next<event::EndOfTrack>();

    first_.loads = false;
    const PlayRequestId request = player_->load(first_.uri, true, 0);
    next<event::RequestIdAssigned>();
    EXPECT_EQ(next<event::Unavailable>().play_request_id, request);

    // The track before the failed one is still heard to its end.
    player_->stop();
    runtime_.advance(1233ms + PlayerConfig{}.output_latency);
    EXPECT_FALSE(events_.try_recv());
    runtime_.advance(1ms);
    next<event::Stopped>();
}

TEST_F(PlayerTest, ReportsWhatIsHeardAsItReachesEachSecond) {
    // More than two seconds go to the output at once.
    set_room(static_cast<int>(frames_in(2200) / Decoder::packet_frames));
    start(first_);
    wait_for_sink([](Recording& recording) { return recording.blocked; });
    runtime_.settle();
    EXPECT_FALSE(runtime_.has_timer(1s));
    EXPECT_TRUE(runtime_.has_timer(1001ms));
    runtime_.advance(1001ms);
    EXPECT_EQ(next<event::PositionReport>().position_ms, 1001U);
    runtime_.advance(999ms);
    EXPECT_FALSE(events_.try_recv());
    runtime_.advance(1ms);
    EXPECT_EQ(next<event::PositionReport>().position_ms, 2001U);
}

TEST_F(PlayerTest, TakesWhatTheSinkCountsAsUnplayedOverItsOwnReckoning) {
    // A second and a little more goes out at once. The receiver says it has 300 ms still to play when the first
    // whole second has gone to it; what goes after that count is still to be heard as well.
    recording_->with([](Recording& recording) { recording.unplayed = 300ms; });
    set_room(static_cast<int>(frames_in(1100) / Decoder::packet_frames));
    start(first_);
    // The player hears of the count only after the output has taken all that it can, as when its thread is busy.
    {
        Recording& recording = *recording_;
        std::unique_lock lock(recording.mutex);
        recording.changed.wait(lock, [&] { return recording.blocked; });
    }
    runtime_.settle();
    player_->pause();
    const std::uint64_t counted_at = recording_->with([](Recording& recording) { return recording.counted_at; });
    ASSERT_GE(counted_at, frames_in(1000));
    EXPECT_NEAR(next<event::Paused>().position_ms, milliseconds_in(counted_at) - 300.0, 1);
}

TEST_F(PlayerTest, ReportsDriftAfterBeingHeldUp) {
    set_room(0);
    start(first_);
    runtime_.advance(5s);
    set_room(INT32_MAX);
    next<event::PositionDrifted>();
}

} // namespace
} // namespace castora_playback
