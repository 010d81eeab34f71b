/*
 * Times the way from a playlist's JSON to a shuffled track list, for 1,000, 10,000 and 100,000
 * tracks. The JSON is built once before the loop, so the measured part is parsing, loading and
 * shuffling.
 */
#include "castora_protocol/codec.h"
#include "track_list.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

namespace castora_connect {
namespace {

/// A playlist as the context service sends it.
std::string playlist_json(std::int64_t length) {
    std::vector<std::string> tracks;
    tracks.reserve(length);
    for (std::int64_t number = 0; number < length; ++number) {
        // Padding gives every URI 22 digits and every uid 20 hexadecimal ones, so entries differ
        // little in size: track 255 has a uid of eighteen zeros and "ff". Doubled braces stand for
        // single ones.
        tracks.push_back(fmt::format(R"({{"uri":"spotify:track:{0:022}","uid":"{0:020x}","metadata":{{)"
                                     R"("added_at":"{1}","added_by_username":"listener","highlight_id":"{0}"}}}})",
                                     number, 1'700'000'000 + number));
    }
    return fmt::format(R"({{"uri":"spotify:playlist:0000000000000000000001","pages":[{{"tracks":[{}]}}]}})",
                       fmt::join(tracks, ","));
}

/// From the service's answer to the shuffled tracks that the device publishes.
void load_and_shuffle(benchmark::State& state) {
    const std::string json = playlist_json(state.range());
    while (state.KeepRunning()) {
        const auto context = castora_protocol::parse_from_json<Context>(json, castora_protocol::UnknownMembers::Ignore);
        if (!context) {
            // Stops with the parser's message instead of timing a failed parse.
            return state.SkipWithError(context.error().message.c_str());
        }
        TrackList list;
        // The iteration count grows, so each round passes a different value.
        list.set_shuffle(state.iterations());
        list.load(tracks_of(*context));
        // Holds only if the playlist is long enough to fill the window of next tracks, which the
        // smallest size below must be.
        if (list.next_tracks().size() != TrackList::max_next) {
            return state.SkipWithError("the tracks were not accepted");
        }
    }
}

BENCHMARK(load_and_shuffle)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace castora_connect
