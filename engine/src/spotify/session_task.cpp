/*
 * Runs one Spotify session after another in a single coroutine, until a shutdown or a final
 * refusal ends it. Each pass hands `next` to `run`, and the outcome decides whether to wait for a
 * sign-in, back off and rebuild, or stop. Playback held by a lost session travels in `next` to the
 * following pass. `device_started_` is shared with `wind_down`, which reads it to decide whether
 * the task is worth waiting for.
 */
#include "spotify/session_task.h"

#include "base/async/select.h"
#include "base/log.h"
#include "ipc/event.h"
#include "spotify/auth.h"
#include "spotify/connect.h"
#include "spotify/session_error.h"

namespace corvane::spotify {
namespace {

using ipc::Event;

constexpr base::Logger logger{"corvane"};
/// A session that lasted this long starts the back-off afresh.
constexpr std::chrono::seconds long_lived{30};

/// False when a shutdown comes first. Other commands are dropped.
base::Task<bool> wait_for_sign_in(SessionLinks& links) {
    logger.info("no cached credentials; waiting for a sign-in request");
    links.events.send(Event::of("spotify.sign_in_required"));
    co_return co_await next_sign_in_request(links.commands);
}

base::Task<> back_off(SessionLinks& links, std::uint32_t attempt) {
    const auto delay = reconnect_delay(attempt);
    links.events.send(Event::reconnecting(attempt));
    logger.info("reconnecting in {} (attempt {})", base::format_duration(delay), attempt);
    if (co_await base::timeout(delay, links.connection_check.wait())) {
        logger.info("connection check: reconnecting now instead");
    }
}

} // namespace

// `task_` is declared after `device_started_`, so the flag is initialized before the coroutine
// that writes it is created. The coroutine keeps `this`, so the object must outlive it.
SessionTask::SessionTask(SessionOptions options, SessionLinks links)
    : task_(supervise(std::move(options), std::move(links))) {}

base::Task<> SessionTask::wind_down() {
    if (device_started_) {
        co_await base::timeout(castora_connect::Spirc::farewell_limit, task_.join());
    }
}

base::Task<> SessionTask::supervise(SessionOptions options, SessionLinks links) {
    std::uint32_t attempt = 0;
    RunRequest next;
    while (true) {
        const base::Instant started = base::now();
        const auto outcome = co_await run(options, links, next, [this] { device_started_ = true; });
        // Cleared as soon as `run` returns, so that `wind_down` during a back-off does not wait
        // for a device that is gone.
        device_started_ = false;
        // A rebuild that fails before it reaches Spotify leaves the playback to the next attempt.
        next = {.resume = outcome ? std::nullopt : std::move(next.resume)};
        const base::Duration lifetime = base::now() - started;

        if (!outcome && outcome.error() == session_error::credentials_missing) {
            if (!co_await wait_for_sign_in(links)) {
                co_return;
            }
            // Replaces the whole request, so playback held from before the sign-in is not resumed.
            // `attempt` stays as it was and there is no wait.
            next = {.sign_in_requested = true};
            continue;
        }
        if (!outcome) {
            logger.error("session ended: {}", outcome.error());
            if (is_final(outcome.error())) {
                links.events.send(Event::error(outcome.error(), "the Spotify session cannot be established"));
                co_return;
            }
        } else if (outcome->kind == RunOutcome::Stopped) {
            logger.info("session stopped on request");
            co_return;
        } else {
            logger.warn("spotify session lost after {} (playing: {}); rebuilding it", base::format_duration(lifetime),
                        outcome->held && outcome->held->playing);
            next.resume = outcome->held;
            // With `attempt` at 5, a session lost after 40 s leads to attempt 1 and no wait; one
            // lost after 10 s leads to attempt 6 and 30 s.
            if (lifetime >= long_lived) {
                attempt = 0;
            }
        }
        attempt += attempt < UINT32_MAX ? 1 : 0;
        co_await back_off(links, attempt);
    }
}

} // namespace corvane::spotify
