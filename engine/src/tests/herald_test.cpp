#include "ipc/event.h"
#include "spotify/herald.h"

#include <gtest/gtest.h>

namespace corvane::spotify {
namespace {

using namespace std::chrono_literals;
namespace event = castora_playback::event;
using ipc::Event;

/// At that moment the player sends the event, and the application would be sent the envelope.
struct Step {
    std::chrono::milliseconds at;
    castora_playback::PlayerEvent player_event;
    std::optional<ipc::Envelope> envelope;
};

Step ended(std::chrono::milliseconds at, std::chrono::milliseconds unheard) {
    return {at, event::EndOfTrack{1, unheard}, std::nullopt};
}

/// The player takes up a track: one that follows, or one that cuts what the output holds.
Step request(std::chrono::milliseconds at) {
    return {at, event::RequestIdAssigned{2}, std::nullopt};
}

/// What the output holds is thrown away, ahead of a track that does not follow.
Step cut(std::chrono::milliseconds at) {
    return {at, event::Cut{}, std::nullopt};
}

Step unavailable(std::chrono::milliseconds at) {
    return {at, event::Unavailable{2}, Event::error("track_unavailable", "gone")};
}

Step about(std::chrono::milliseconds at, std::string type) {
    return {at, event::Stopped{}, Event::of(std::move(type))};
}

Step new_track(std::chrono::milliseconds at, std::string title, bool continuous) {
    return {at, event::Stopped{}, Event::of("player.track_changed", {{"title", title}, {"continuous", continuous}})};
}

/// A track told at once, for it does not follow another.
Step told(std::chrono::milliseconds at, std::string title, std::uint32_t duration_ms) {
    return {at, event::Stopped{},
            Event::of("player.track_changed", {{"title", title}, {"continuous", false}, {"duration_ms", duration_ms}})};
}

/// "type@ms", or "title@ms" for a track change, with "=position" where a place is told, for each envelope sent, as the
/// session's loop would send them: at each release that falls due, and with each event.
std::vector<std::string> sent(const std::vector<Step>& steps) {
    const base::Instant start{};
    Herald herald;
    std::vector<std::string> out;
    const auto send = [&](std::vector<ipc::Envelope> envelopes, base::Instant at) {
        for (const auto& envelope : envelopes) {
            const auto name = envelope.field<std::string>("title").value_or(envelope.type);
            const auto position = envelope.field<std::uint32_t>("position_ms");
            out.push_back(name + (position ? "=" + std::to_string(*position) : "") + "@" +
                          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count()));
        }
    };
    const auto release_until = [&](base::Instant until) {
        while (const auto due = herald.next_release()) {
            if (*due > until) {
                break;
            }
            send(herald.release(*due), *due);
        }
    };
    for (const auto& step : steps) {
        release_until(start + step.at);
        send(herald.take(step.player_event, step.envelope, start + step.at), start + step.at);
    }
    release_until(base::Instant::max());
    return out;
}

struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

class HeraldTest : public testing::TestWithParam<Case> {};

TEST_P(HeraldTest, SendsWhatIsAboutTheMusicAsItIsHeard) {
    EXPECT_EQ(sent(GetParam().steps), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Joins, HeraldTest,
    testing::Values(
        Case{"the next track waits, in order, for the end of the one before; its positions are dropped; the rest "
             "passes",
             {ended(0ms, 2000ms), new_track(10ms, "B", true), about(20ms, "player.playing"),
              about(500ms, "player.position_changed"), about(600ms, "player.volume_changed"),
              about(2500ms, "player.position_changed")},
             {"player.volume_changed@600", "B@2000", "player.playing@2000", "player.position_changed@2500"}},
        Case{"nothing waits when the output held nothing",
             {ended(0ms, 0ms), new_track(10ms, "B", true), about(20ms, "player.playing")},
             {"B@10", "player.playing@20"}},
        Case{"a pause keeps what waits, as the output keeps what it holds: the pause and the play after it tell the "
             "place heard in the track before, whose rest is heard before the next is told",
             {told(0ms, "A", 10'000), ended(8000ms, 2000ms), new_track(8010ms, "B", true),
              about(8020ms, "player.playing"), about(9000ms, "player.paused"), about(12'000ms, "player.playing")},
             {"A@0", "player.paused=9000@9000", "player.playing=9000@12000", "B@13000", "player.playing@13000"}},
        Case{"so does a pause while the next track still loads, and the player's pause of that track as it comes "
             "tells nothing",
             {told(0ms, "A", 10'000), ended(8000ms, 2000ms), request(8005ms), about(9000ms, "player.paused"),
              new_track(9500ms, "B", true), about(9510ms, "player.paused"), about(12'000ms, "player.playing")},
             {"A@0", "player.paused=9000@9000", "player.playing=9000@12000", "B@13000"}},
        Case{"a seek while so paused drops what waits of the next track, which is never heard",
             {told(0ms, "A", 10'000), ended(8000ms, 2000ms), new_track(8010ms, "B", true),
              about(9000ms, "player.paused"), cut(9500ms), request(9500ms), new_track(9600ms, "A", false)},
             {"A@0", "player.paused=9000@9000", "A@9600"}},
        Case{"so do a seek, a stop, a track that does not follow, and the session going inactive",
             {ended(0ms, 2000ms), new_track(10ms, "B", true), about(500ms, "player.seeked"), //
              ended(1000ms, 2000ms), new_track(1010ms, "C", true), about(1500ms, "player.stopped"),
              ended(2000ms, 2000ms), new_track(2010ms, "D", true), new_track(2500ms, "E", false), ended(3000ms, 2000ms),
              new_track(3010ms, "F", true), about(3500ms, "spotify.inactive")},
             {"B@500", "player.seeked@500", "C@1500", "player.stopped@1500", "D@2500", "E@2500", "F@3500",
              "spotify.inactive@3500"}},
        Case{"tracks shorter than what the output holds are each told as the one before has played out",
             {ended(0ms, 2000ms), new_track(10ms, "B", true), about(20ms, "player.playing"), ended(1000ms, 2000ms),
              new_track(1010ms, "C", true), about(1020ms, "player.playing")},
             {"B@2000", "player.playing@2000", "C@3000", "player.playing@3000"}},
        Case{"a track that repeats waits as another would, and an error of the next waits with it",
             {ended(0ms, 2000ms), new_track(10ms, "A", true), about(20ms, "engine.error"), ended(40'000ms, 1500ms),
              new_track(40'010ms, "A", true)},
             {"A@2000", "engine.error@2000", "A@41500"}},
        Case{"a track that does not follow drops what waits of those it cuts, which are never heard",
             {ended(0ms, 2000ms), request(5ms), new_track(10ms, "B", true), about(20ms, "player.playing"),
              ended(1000ms, 2000ms), request(1005ms), new_track(1010ms, "C", true), about(1020ms, "player.playing"),
              request(1500ms), new_track(4000ms, "D", false), about(4010ms, "player.playing")},
             {"D@4000", "player.playing@4010"}},
        Case{"what is still true is kept: the error of a track that failed, after which the next one still followed",
             {ended(0ms, 2000ms), request(5ms), new_track(10ms, "B", true), ended(1000ms, 2000ms), request(1005ms),
              unavailable(1010ms), request(1015ms), request(1500ms), new_track(4000ms, "D", false)},
             {"engine.error@1500", "D@4000"}},
        Case{"a pick while the end of the last track plays out is told at once, as is a skip that waited for more "
             "tracks until then",
             {ended(0ms, 1500ms), cut(100ms), request(100ms), new_track(120ms, "B", false),
              about(130ms, "player.playing"), ended(10'000ms, 1500ms), cut(10'800ms), request(10'800ms),
              new_track(10'900ms, "C", false), about(10'910ms, "player.playing")},
             {"B@120", "player.playing@130", "C@10900", "player.playing@10910"}},
        Case{"a pick while the output still holds a short track that follows drops what waits of it",
             {ended(0ms, 2000ms), request(5ms), new_track(10ms, "B", true), about(20ms, "player.playing"),
              ended(1000ms, 2000ms), cut(1200ms), request(1200ms), new_track(1250ms, "C", false)},
             {"C@1250"}},
        Case{"a seek that cuts lets what waits go first",
             {ended(0ms, 2000ms), request(5ms), new_track(10ms, "B", true), cut(500ms), about(500ms, "player.seeked")},
             {"B@500", "player.seeked@500"}},
        Case{"at the end of the context the stop comes when the end has been heard, and nothing waits after",
             {ended(0ms, 2000ms), about(2750ms, "player.stopped"), new_track(3000ms, "A", false)},
             {"player.stopped@2750", "A@3000"}}),
    [](const testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace corvane::spotify
