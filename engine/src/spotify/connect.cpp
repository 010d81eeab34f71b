/*
 * Builds a session in the order its parts depend on: cache, credentials, session, mixer, player
 * and Connect device, then hands over to a `LiveSession` and returns its outcome. A failed step
 * ends the run with a text, while a shutdown during sign-in counts as a normal stop. Player and
 * device reach the output through callbacks that hold their own copies of the links they use.
 */
#include "spotify/connect.h"

#include "audio/pcm_sink.h"
#include "base/async/select.h"
#include "base/log.h"
#include "castora_playback/player.h"
#include "spotify/auth.h"
#include "spotify/session_error.h"

namespace corvane::spotify {
namespace {

using castora_connect::Spirc;
using castora_playback::Player;

constexpr base::Logger logger{"corvane::spotify::connect"};
// Covers the start of the device alone; a sign-in before it may take longer.
constexpr std::chrono::seconds start_limit{30};

/// Makes the output of the moment throw away the audio it holds.
void mark_discontinuity(const audio::OutputRouter& router, const ipc::AudioWriter& writer) {
    // Taken once, at the time of the cut, so the mark goes to the output in use then. A route of
    // neither kind gets none.
    const audio::Route route = router.current();
    if (const auto* airplay = std::get_if<audio::Route::AirPlay>(&route.value)) {
        airplay->controls->discontinuity();
    } else if (std::holds_alternative<audio::Route::Local>(route.value)) {
        if (const auto written = writer.write_discontinuity(); !written) {
            logger.warn("could not write the local audio boundary: {}", written.error().message);
        }
    }
}

} // namespace

base::Task<base::Result<RunOutcome, std::string>> run(const SessionOptions& options, SessionLinks& links,
                                                      RunRequest request, std::function<void()> on_device_started) {
    auto cache = castora_core::Cache::create(options.cache_dir, options.cache_dir);
    if (!cache) {
        co_return base::fail("could not open the credential cache");
    }
    auto credentials = CO_TRY(co_await resolve_credentials(*cache, options, links, request.sign_in_requested));
    if (!credentials) {
        co_return RunOutcome{RunOutcome::Stopped};
    }
    tighten_cache_permissions(options.cache_dir);

    // The session takes the cache over; `cache` must not be used after this.
    const castora_core::Session session(options.config, std::move(*cache));
    const auto open_mixer = castora_playback::mixer::find("softvol");
    if (!open_mixer) {
        co_return base::fail("no mixer available");
    }
    const auto mixer = open_mixer();
    auto loader = castora_playback::spotify_loader(session);
    const auto player = std::make_shared<Player>(
        castora_playback::PlayerConfig{}, std::move(loader.load), mixer->get_soft_volume(),
        [writer = links.writer, router = links.router, format = options.format] {
            return std::make_unique<audio::TransportSink>(writer, router, format);
        },
        std::move(loader.look_ahead));
    auto player_events = player->get_player_event_channel();

    const auto discontinuity = [router = links.router, writer = links.writer] { mark_discontinuity(*router, writer); };
    auto device = co_await base::timeout(
        start_limit, Spirc::new_with_audio_discontinuity({.name = options.device_name}, session,
                                                         std::move(*credentials), player, mixer, discontinuity));
    // An empty optional is the time limit, a failed result inside it the device's own error. A
    // start cut short may leave the session half open, so it is retired first.
    if (!device) {
        logger.warn("the session did not start within {}", base::format_duration(start_limit));
        co_await retire(session);
        co_return base::fail(std::string(session_error::network_unavailable));
    }
    if (!*device) {
        logger.debug("the session did not start: {}", device->error());
        co_return base::fail(classify_session_error(device->error()));
    }
    logger.info("connect receiver started as '{}'", options.device_name);
    on_device_started();

    // `player` stays held here while `supervise` runs, which keeps the event channel open for its
    // loop.
    LiveSession live(options, links, session, std::move(**device), player, std::move(player_events));
    co_return co_await live.supervise(request.resume);
}

} // namespace corvane::spotify
