#include "base/temporary_folder.h"
#include "ipc/event.h"
#include "spotify/auth.h"
#include "spotify/events.h"
#include "spotify/registration.h"
#include "spotify/session_error.h"

#include <fstream>
#include <gtest/gtest.h>

namespace corvane::spotify {
namespace {

using namespace std::chrono_literals;
namespace event = castora_playback::event;
using base::Error;
using castora_playback::PlayerEvent;

event::TrackLoaded loaded(std::vector<castora_metadata::CoverImage> covers = {}) {
    return {.audio_item = {.track_id = {castora_core::SpotifyUri::Kind::Track, {}}, .covers = std::move(covers)}};
}

TEST(Translator, WorksOutHowATrackFollowsFromTheOrderOfEvents) {
    const event::EndOfTrack end;
    const event::RequestIdAssigned request;
    const struct {
        std::vector<PlayerEvent> before;
        bool continuous;
        bool reset;
    } cases[] = {
        {{end, request}, true, false},
        {{end, request, event::Loading{}, event::PositionReport{}}, true, false},
        {{end}, true, false},
        {{end, request, request}, false, true},
        {{request}, false, true},
        // The output keeps what it holds through a pause: a track loaded during it still follows.
        {{end, event::Paused{}}, true, false},
        {{end, request, event::Paused{}}, true, false},
        {{end, event::Stopped{}, request}, false, true},
        {{request, event::Paused{}}, false, true},
        {{request, end, request}, true, false},
        {{end, request, loaded()}, false, false},
        {{request, loaded()}, false, false},
        // A pick or a skip while the end of the last track plays out throws that end away.
        {{end, event::Cut{}, request}, false, true},
        // So does a pause while the end of the last track of all plays out.
        {{end, event::Cut{}, event::Paused{}, request}, false, true},
    };
    for (int number = 0; const auto& [before, continuous, reset] : cases) {
        SCOPED_TRACE(number++);
        Translator translator;
        for (const PlayerEvent& each : before) {
            translator.translate(each);
        }
        const auto envelope = translator.translate(loaded()).value();
        EXPECT_EQ(envelope.field<bool>("continuous"), continuous);
        EXPECT_EQ(envelope.field<bool>("reset_before_decode"), reset);
    }
}

TEST(Translator, ShowsOnlyTheLargestCoverAndOnlyOverTls) {
    const auto artwork = [](std::vector<castora_metadata::CoverImage> covers) {
        return translate_event(loaded(std::move(covers)), false, false)->field<std::string>("artwork_url");
    };
    EXPECT_EQ(artwork({{"https://a", 640, 640}, {"https://b", 640, 640}, {"https://c", 300, 300}}), "https://b");
    EXPECT_EQ(artwork({{"https://huge", 65'536, 65'536}, {"https://small", 64, 64}}), "https://huge");
    EXPECT_EQ(artwork({{"https://small", 64, 64}, {"http://large", 640, 640}}), std::nullopt);
    EXPECT_EQ(artwork({}), std::nullopt);
}

TEST(Translator, ShortensTextsFromOutsideSoThatTheEventFitsOneFrame) {
    // JSON writes each of these bytes in six.
    const std::string escaped(300'000, '\x01');
    auto item = loaded({{"https://" + escaped, 640, 640}});
    item.audio_item.name = escaped;
    item.audio_item.unique_fields = castora_metadata::TrackFields{{100, std::string(10'000, '\x01')}, escaped};
    const auto envelope = translate_event(item, false, false).value();
    EXPECT_TRUE(ipc::encode_frame(envelope));
    EXPECT_FALSE(envelope.field<std::string>("title").value().empty());
    EXPECT_FALSE(envelope.payload["artists"].empty());
    EXPECT_EQ(envelope.field<std::string>("artwork_url"), std::nullopt);

    item.audio_item.name = "Ärger über Öl, " + std::string(2'000, 'x');
    item.audio_item.unique_fields = castora_metadata::EpisodeFields{"€" + std::string(1'000, 'y')};
    const auto shortened = translate_event(item, false, false).value();
    EXPECT_EQ(shortened.field<std::string>("title"), item.audio_item.name.substr(0, 1'003));
    EXPECT_EQ(shortened.payload["artists"], base::Json::array({"€" + std::string(199, 'y')}));
}

TEST(Translator, GivesTheApplicationOnlyWhatItActsOn) {
    for (const PlayerEvent& silent : std::initializer_list<PlayerEvent>{
             event::RequestIdAssigned{}, event::Loading{}, event::PreloadDue{}, event::EndOfTrack{}, event::Cut{},
             event::SessionClientChanged{}, event::AutoPlayChanged{}, event::FilterExplicitContentChanged{}}) {
        EXPECT_EQ(translate_event(silent, true, true), std::nullopt) << silent.index();
    }

    const auto unavailable = translate_event(event::Unavailable{}, false, false).value();
    EXPECT_EQ(unavailable, ipc::Event::error("track_unavailable", "Spotify could not provide this track"));
    EXPECT_EQ(unavailable.id, std::nullopt);

    const auto drifted = translate_event(event::PositionDrifted{.position_ms = 4321}, false, false).value();
    EXPECT_EQ(drifted.type, "player.position_changed");
    EXPECT_EQ(drifted.field<std::uint32_t>("position_ms"), 4321U);

    const auto volume = [](std::uint16_t raw) {
        return translate_event(event::VolumeChanged{raw}, false, false)->field<double>("volume").value();
    };
    EXPECT_EQ(volume(0), 0.0);
    EXPECT_EQ(volume(65'535), 1.0);
    EXPECT_NEAR(volume(32'768), 0.500008, 1e-6);
}

TEST(SessionError, OnlyARefusalOfTheAccountIsFinal) {
    const std::vector<std::pair<Error, std::string_view>> cases{
        {Error::permission_denied("Login failed with reason: Premium account required"), "premium_required"},
        {Error::permission_denied("Login failed with reason: Bad credentials"), "authentication_failed"},
        {Error::permission_denied("LOGIN failed with reason: Application banned"), "authentication_failed"},
        {Error::failed_precondition("Login request was denied: INVALID_CREDENTIALS"), "authentication_failed"},
        {Error::unauthenticated("Response status code: 401"), "authentication_failed"},
        {Error::permission_denied("Login failed with reason: Try another access point"), "session_failed"},
        {Error::failed_precondition("Couldn't successfully authenticate after 3 times"), "session_failed"},
        {Error::failed_precondition("Login request was denied: TRY_AGAIN_LATER"), "session_failed"},
        {Error::unavailable("could not connect to the server"), "network_unavailable"},
        {Error::unavailable("DNS lookup failed"), "network_unavailable"},
        {Error::internal("something else"), "session_failed"},
    };
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(classify_session_error(error), code) << error.message;
    }
}

TEST(SessionError, TheBackOffDoublesUpToHalfAMinute) {
    for (std::uint32_t attempt = 1; const auto delay : {0s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        EXPECT_EQ(reconnect_delay(attempt++), delay);
    }
    EXPECT_EQ(reconnect_delay(UINT32_MAX), 30s);
}

TEST(Registration, FollowsHowLongTheDealerHasBeenDown) {
    using enum Registration::Change;
    const base::Instant start;
    Registration never_connected(start);
    EXPECT_EQ(never_connected.observe(false, start + 59s), None);
    EXPECT_EQ(never_connected.observe(false, start + 60s), Lost);

    const std::vector<std::tuple<base::Duration, bool, Registration::Change>> ticks{
        {1s, true, Listed}, {2s, true, None},    {10s, false, None}, {14s, false, None},    {15s, false, Lapsed},
        {16s, false, None}, {69s, true, Listed}, {70s, false, None}, {129s, false, Lapsed}, {130s, false, Lost}};
    Registration registration(start);
    for (const auto& [time, connected, change] : ticks) {
        EXPECT_EQ(registration.observe(connected, start + time), change) << time.count();
    }
}

TEST(CacheFolder, OnlyItsOwnRegularFilesAreTouched) {
    namespace fs = std::filesystem;
    const base::TemporaryFolder folder;
    const fs::path& cache = folder.path();
    constexpr auto readable = static_cast<fs::perms>(0644);
    fs::create_directory(cache / "inner");
    for (const char* name : {"credentials.json", "volume", "inner/kept"}) {
        std::ofstream(cache / name) << "x";
        fs::permissions(cache / name, readable);
    }
    fs::create_symlink("inner/kept", cache / "link");

    tighten_cache_permissions(cache);
    EXPECT_EQ(fs::status(cache / "volume").permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(empty_cache(cache), 2U);
    EXPECT_EQ(fs::status(cache / "link").permissions(), readable);
    EXPECT_EQ(empty_cache(cache / "missing"), std::nullopt);
}

} // namespace
} // namespace corvane::spotify
