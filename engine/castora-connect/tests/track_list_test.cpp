#include "fixtures.h"

#include <gmock/gmock.h>

#include <numeric>
#include <set>

namespace castora_connect {
namespace {

using testing::IsEmpty;
using testing::UnorderedElementsAreArray;

std::vector<Track> tracks(const Numbers& which) {
    return tracks_of(context_of(which));
}

Track track(int number) {
    return tracks({number}).front();
}

Numbers first(int count) {
    Numbers all(count);
    std::iota(all.begin(), all.end(), 1);
    return all;
}

TrackList list_of(const Numbers& which, std::size_t index = 0) {
    TrackList list;
    list.load(tracks(which), {.index = index});
    return list;
}

int current(const TrackList& list) {
    return number_of(list.current().value());
}

/// What a copy of the list plays after the current track, which must be what it publishes and preloads.
Numbers rest(TrackList list, std::size_t limit = 20) {
    Numbers published = numbers(list.next_tracks());
    Numbers played;
    while (played.size() < limit && list.following()) {
        const int preloaded = number_of(*list.following());
        EXPECT_TRUE(list.next());
        played.push_back(current(list));
        EXPECT_EQ(played.back(), preloaded);
    }
    published.resize(std::min(published.size(), limit));
    EXPECT_EQ(published, played);
    return played;
}

TEST(TrackList, StartsByUidThenUriThenIndex) {
    const auto context = tracks({1, 2, 1, 3});
    const std::pair<SkipTarget, std::size_t> cases[] = {
        {{.uid = context[2].uid(), .uri = uri(2), .index = 3}, 2},
        {{.uid = "gone", .uri = uri(2), .index = 3}, 1},
        {{.uri = uri(9), .index = 3}, 3},
        {{.index = 4}, 0},
    };
    for (const auto& [target, index] : cases) {
        TrackList list;
        list.load(context, target);
        EXPECT_EQ(list.current_index(), index);
    }
}

TEST(TrackList, QueueComesFirstAndLeavesThePlaceInTheContext) {
    auto list = list_of({1, 2, 3});
    list.enqueue(track(8));
    list.enqueue(track(9));
    EXPECT_EQ(rest(list), (Numbers{8, 9, 2, 3}));

    list.next();
    EXPECT_EQ(list.current_index(), std::nullopt);
    ASSERT_TRUE(list.previous(0));
    EXPECT_EQ(current(list), 1);
    list.load(tracks({5, 6}));
    EXPECT_EQ(rest(list), (Numbers{9, 6}));
}

TEST(TrackList, SkippingDropsOnlyTheQueuedTracksPassedInTheQueue) {
    auto list = list_of({1, 2, 3, 4});
    for (const int number : {7, 8, 9}) {
        list.enqueue(track(number));
    }
    ASSERT_TRUE(list.skip_to({.uri = uri(3)}));
    EXPECT_EQ(rest(list), (Numbers{7, 8, 9, 4}));
    ASSERT_TRUE(list.skip_to({.uid = list.next_tracks()[1].uid()}));
    EXPECT_EQ(current(list), 8);
    EXPECT_FALSE(list.skip_to({.uri = uri(1)}));
    EXPECT_EQ(rest(list), (Numbers{9, 4}));
}

TEST(TrackList, PreviousRestartsATrackThatIsUnderWay) {
    auto list = list_of({1, 2, 3}, 1);
    EXPECT_FALSE(list.previous(3000));
    EXPECT_TRUE(list.previous(2999));
    EXPECT_EQ(current(list), 1);
    EXPECT_FALSE(list.previous(0));
}

TEST(TrackList, RepeatsTheContextOrTheTrack) {
    auto list = list_of({1, 2, 3}, 2);
    EXPECT_FALSE(list.next());
    list.set_repeat_context(true);
    EXPECT_EQ(rest(list, 3), (Numbers{1, 2, 3}));
    list.next();
    ASSERT_TRUE(list.previous(0));
    EXPECT_EQ(current(list), 3);

    list.set_repeat_track(true);
    EXPECT_EQ(number_of(*list.following()), 3);
    list.next();
    EXPECT_EQ(current(list), 1);
}

TEST(TrackList, ShuffleKeepsTheCurrentTrackAndCanBeUndone) {
    auto list = list_of(first(12), 4);
    list.set_shuffle(7);
    EXPECT_EQ(current(list), 5);
    const Numbers shuffled = rest(list);
    EXPECT_THAT(shuffled, UnorderedElementsAreArray({1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
    list.set_shuffle(8);
    EXPECT_NE(rest(list), shuffled);

    list.skip_to({.uri = uri(9)});
    list.set_shuffle(std::nullopt);
    EXPECT_EQ(rest(list), (Numbers{10, 11, 12}));
    EXPECT_EQ(numbers(list.previous_tracks()), first(8));
}

TEST(TrackList, ListsAWindowOfALongContextAndPlaysAllOfIt) {
    auto list = list_of(first(10'000), 5000);
    list.enqueue(track(1));
    EXPECT_EQ(numbers(list.previous_tracks()), (Numbers{4991, 4992, 4993, 4994, 4995, 4996, 4997, 4998, 4999, 5000}));
    EXPECT_EQ(list.next_tracks().size(), 80);

    list.set_shuffle(1);
    list.next();
    Numbers played{5001};
    while (list.next()) {
        played.push_back(current(list));
    }
    std::ranges::sort(played);
    EXPECT_EQ(played, first(10'000));
}

TEST(TrackList, PassesOverWhatCannotBePlayedAndEndsWhenNothingCan) {
    auto context = context_of({1, 2, 3});
    context.mutable_pages(0)->mutable_tracks(0)->set_uri("spotify:local:artist:album:title:120");
    TrackList list;
    list.set_repeat_context(true);
    list.load(tracks_of(context));
    EXPECT_EQ(list.current_index(), 1);

    list.mark_unavailable(uri(2));
    EXPECT_EQ(rest(list, 1), Numbers{3});
    list.mark_unavailable(uri(3));
    EXPECT_FALSE(list.next());
    list.rewind();
    EXPECT_EQ(rest(list, 2), (Numbers{3, 2}));
}

TEST(TrackList, AutoplayFollowsTheContextOnlyWhileItIsOn) {
    auto list = list_of({1, 2});
    list.set_autoplay(true);
    EXPECT_FALSE(list.needs_autoplay());
    list.next();
    EXPECT_TRUE(list.needs_autoplay());
    list.add_autoplay(tracks({2, 7, 8}));
    EXPECT_EQ(rest(list), (Numbers{7, 8}));

    list.set_repeat_context(true);
    EXPECT_EQ(rest(list, 2), (Numbers{1, 2}));
    list.set_repeat_context(false);
    list.next();
    list.update(tracks({1, 2, 3}));
    list.set_shuffle(1);
    EXPECT_EQ(list.current()->provider(), "autoplay");
    EXPECT_EQ(rest(list), Numbers{8});
    list.set_autoplay(false);
    EXPECT_THAT(rest(list), IsEmpty());
}

TEST(TrackList, GoesOnInAnEditedContext) {
    const std::pair<Numbers, Numbers> cases[] = {
        {{9, 1, 2, 8, 3}, {8, 3}}, // Additions around the current track.
        {{1, 3, 4}, {3, 4}},       // The current track is gone.
        {{7, 8}, {7, 8}},          // So is its successor.
        {{}, {}},
    };
    for (const auto& [edited, expected] : cases) {
        auto list = list_of({1, 2, 3}, 1);
        list.update(tracks(edited));
        EXPECT_EQ(current(list), 2);
        EXPECT_EQ(rest(list), expected);
    }
}

TEST(TrackList, AnEditThatPutsWhatCannotBePlayedUnderTheCurrentTrackLeavesItPlaying) {
    for (const char* unplayable : {"", "spotify:track:x", "spotify:concert:abc", "spotify:local:a:b:c:1", "nonsense"}) {
        auto list = list_of({1, 2, 3}, 1);
        list.set_repeat_track(true);
        auto edited = context_of({1, 2, 3});
        auto& entry = *edited.mutable_pages(0)->mutable_tracks(1);
        entry.set_uid(list.current()->uid());
        entry.set_uri(unplayable);
        list.update(tracks_of(edited));

        EXPECT_EQ(list.current()->uri(), uri(2)) << unplayable;
        EXPECT_EQ(list.following()->uri(), uri(2)) << unplayable;
        EXPECT_EQ(numbers(list.previous_tracks()), Numbers{1}) << unplayable;
        list.set_repeat_track(false);
        EXPECT_EQ(rest(list), Numbers{3}) << unplayable;
    }
}

TEST(TrackList, AQueuedTrackNeverSharesItsUidWithAnotherListedTrack) {
    const auto uids = [](const TrackList& list) {
        std::vector<std::string> all;
        std::ranges::transform(list.next_tracks(), std::back_inserter(all), &Track::uid);
        return all;
    };
    auto context = context_of({1, 2, 3});
    context.mutable_pages(0)->mutable_tracks(1)->set_uid("q0");
    context.mutable_pages(0)->mutable_tracks(2)->set_uid("q1");

    TrackList list;
    list.load(tracks_of(context));
    list.enqueue(track(8));
    EXPECT_THAT(uids(list), testing::UnorderedElementsAre("q2", "q0", "q1"));

    // And the same when the context comes after the queue.
    TrackList earlier = list_of({1, 2, 3});
    earlier.enqueue(track(8));
    earlier.enqueue(track(9));
    earlier.update(tracks_of(context));
    const auto listed = uids(earlier);
    EXPECT_EQ(numbers(earlier.next_tracks()), (Numbers{8, 9, 2, 3}));
    EXPECT_EQ(std::set(listed.begin(), listed.end()).size(), listed.size()) << testing::PrintToString(listed);
}

TEST(TrackList, TakesOverEditsOfTheUpcomingTracksAndKeepsThoseNotShown) {
    auto list = list_of(first(100));
    list.enqueue(track(200));
    list.enqueue(track(201));
    const auto shown = list.next_tracks();
    Track delimiter;
    delimiter.set_uri("spotify:delimiter");
    Track promoted = shown[5];
    promoted.set_provider("queue");

    list.set_next_tracks({shown[1], track(300), promoted, shown[3], delimiter, shown[2], shown[2]});
    EXPECT_EQ(rest(list, 7), (Numbers{201, 300, 5, 3, 2, 80, 81}));
    EXPECT_EQ(list.next_tracks().front().uid(), shown[1].uid());

    Track forged = list.next_tracks().front();
    forged.set_uri("nonsense");
    list.set_next_tracks({forged});
    EXPECT_EQ(list.following()->uri(), uri(201));
}

} // namespace
} // namespace castora_connect
