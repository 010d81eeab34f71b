#include "fixtures.h"
#include "handover.h"

#include <gmock/gmock.h>

#include <cmath>

namespace castora_connect {
namespace {

using castora_protocol::transfer_state::TransferState;

constexpr Timestamp now = 1'000'000;

TransferState playing(int track, const Numbers& context = {}) {
    TransferState state;
    state.mutable_playback()->mutable_current_track()->set_uri(uri(track));
    *state.mutable_session()->mutable_context() = context_of(context);
    state.mutable_session()->mutable_context()->set_uri("spotify:album:a");
    return state;
}

TEST(Handover, ExtrapolatesThePosition) {
    const struct {
        Timestamp timestamp;
        int position_ms;
        double speed;
        bool paused;
        std::uint32_t expected;
    } cases[] = {
        {now - 2000, 500, 1, false, 2500},
        {now - 2000, 500, 0, false, 2500},
        {now - 2000, 500, NAN, false, 2500},
        {now - 2000, 500, 1.5, false, 3500},
        {now - 2000, 500, 1, true, 500},
        {now + 2000, 500, 1, false, 500},
        {0, 500, 1, false, 500},
        {now, -500, 1, false, 0},
        {now - 2000, 500, 1e300, false, 4'294'967'295},
    };
    for (const auto& each : cases) {
        auto state = playing(1);
        state.mutable_playback()->set_timestamp(each.timestamp);
        state.mutable_playback()->set_position_as_of_timestamp(each.position_ms);
        state.mutable_playback()->set_playback_speed(each.speed);
        state.mutable_playback()->set_is_paused(each.paused);
        EXPECT_EQ(Handover::from(state, now, 0).value().position_ms, each.expected) << &each - cases;
    }
}

TEST(Handover, GoesOnInTheQueueAndThenAfterTheContextsTrack) {
    auto state = playing(2, {1, 2, 3});
    state.mutable_queue()->add_tracks()->set_uri(uri(8));
    state.mutable_queue()->add_tracks()->set_gid(std::string(15, '\0') + '\x09');
    state.mutable_queue()->set_is_playing_queue(true);

    const auto handover = Handover::from(state, now, 0).value();
    EXPECT_FALSE(handover.needs_context);
    EXPECT_EQ(number_of(*handover.tracks.current()), 8);
    EXPECT_EQ(numbers(handover.tracks.next_tracks()), (Numbers{9, 3}));
}

TEST(Handover, APublishedShuffleComesBackInTheSameOrder) {
    const auto context = tracks_of(context_of({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    TrackList before;
    before.set_shuffle(42);
    before.load(context);
    before.next();
    const auto published = player_state({}, before, {});

    auto state = playing(number_of(published.track()));
    *state.mutable_session()->mutable_context()->mutable_metadata() = published.context_metadata();
    state.mutable_context_player_options()->set_shuffling_context(true);
    auto handover = Handover::from(state, now, 0).value();
    ASSERT_TRUE(handover.needs_context);
    handover.tracks.update(context);

    auto next = numbers(handover.tracks.next_tracks());
    next.resize(7);
    EXPECT_EQ(next, numbers(before.next_tracks()));
}

TEST(Handover, NeedsSomethingToPlay) {
    EXPECT_FALSE(Handover::from({}, now, 0));

    auto state = playing(1, {5, 6});
    state.mutable_playback()->mutable_current_track()->set_uri("spotify:local:artist:album:title:120");
    state.mutable_playback()->set_position_as_of_timestamp(9000);
    const auto handover = Handover::from(state, now, 0).value();
    EXPECT_EQ(number_of(*handover.tracks.current()), 5);
    EXPECT_EQ(handover.position_ms, 0);
}

} // namespace
} // namespace castora_connect
