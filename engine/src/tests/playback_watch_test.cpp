#include "ipc/event.h"
#include "serve/playback_watch.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ipc::Event;

TEST(PlaybackWatch, FollowsASessionsEvents) {
    const auto at = [](const char* type, int position) { return Event::of(type, {{"position_ms", position}}); };
    const auto track = [](bool continuous, bool reset) {
        return Event::of("player.track_changed", {{"continuous", continuous}, {"reset_before_decode", reset}});
    };
    const auto unplayable = Event::error("track_unavailable", "");
    const struct {
        ipc::Envelope event;
        std::optional<std::uint32_t> paused_at;
        bool stale;
        std::uint32_t unplayable;
    } steps[] = {
        {at("player.seeked", 5), {}, false, 0},
        {at("player.paused", 10), 10, false, 0},
        {at("player.seeked", 20), 20, false, 0},
        {unplayable, 20, false, 1},
        {Event::error("premium_required", ""), 20, false, 1},
        {track(false, false), {}, true, 1},
        {track(false, true), {}, false, 1},
        {track(true, false), {}, false, 1},
        {unplayable, {}, false, 2},
        {at("player.paused", 30), 30, false, 2},
        {at("player.playing", 30), {}, false, 0},
    };
    std::optional<std::uint32_t> paused_at;
    std::uint32_t count = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(&step - steps);
        paused_at = paused_position(step.event, paused_at);
        count = next_unplayable_count(step.event, count);
        EXPECT_EQ(paused_at, step.paused_at);
        EXPECT_EQ(stale_audio_after(step.event), step.stale);
        EXPECT_EQ(count, step.unplayable);
    }
}

TEST(PlaybackWatch, RewindsByTheHeldAudioOnlyWhilePaused) {
    EXPECT_EQ(rewind_by(5'000, 1'500'100us), 1'501U);
    EXPECT_EQ(rewind_by(5'000, 0ms), std::nullopt);
    EXPECT_EQ(rewind_by(std::nullopt, 1s), std::nullopt);
}

} // namespace
} // namespace corvane
