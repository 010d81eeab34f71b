#include "fixtures.h"

#include <gmock/gmock.h>

namespace castora_connect {
namespace {

using testing::ElementsAre;
using testing::Pair;

std::vector<std::string> uids_of(const std::vector<Track>& tracks) {
    std::vector<std::string> uids;
    std::ranges::transform(tracks, std::back_inserter(uids), &Track::uid);
    return uids;
}

TEST(TracksOf, GiveEveryTrackAUidOfItsOwnAcrossPages) {
    Context context;
    for (const auto& page : {std::vector<std::string>{"a", "b", "a", "", "a"}, {}, {"", "a"}}) {
        auto& added = *context.add_pages();
        for (const auto& uid : page) {
            auto& track = *added.add_tracks();
            track.set_uri(uri(1));
            track.set_uid(uid);
        }
    }
    context.mutable_pages(1)->set_page_url("hm://next");
    const auto uids = uids_of(tracks_of(context));
    ASSERT_EQ(uids.size(), 7);
    // One made from the URI, which is the same for equal URIs.
    const std::string made = uids[3];
    EXPECT_THAT(made, testing::MatchesRegex("[0-9a-f]{16}"));
    EXPECT_THAT(uids, ElementsAre("a", "b", "a-1", made, "a-2", made + "-1", "a-3"));
}

TEST(TracksOf, KeepTheMetadataButTheQueueMarkAndNameARawIdByItsUri) {
    Context context;
    auto& source = *context.add_pages()->add_tracks();
    source.set_gid(std::string(15, '\0') + "\x01");
    (*source.mutable_metadata())["added_by_username"] = "listener";
    (*source.mutable_metadata())[queued_key] = "true";
    const auto tracks = tracks_of(context);
    ASSERT_EQ(tracks.size(), 1);
    EXPECT_EQ(tracks[0].uri(), uri(1).substr(0, 14) + "0000000000000000000001");
    EXPECT_EQ(tracks[0].provider(), provider::context);
    EXPECT_FALSE(is_queued(tracks[0]));
    EXPECT_THAT(tracks[0].metadata(), ElementsAre(Pair("added_by_username", "listener")));
}

} // namespace
} // namespace castora_connect
