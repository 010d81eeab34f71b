// Lets a system test sign in, connect a session and ask for audio keys.

#include "castora_core/audio_key.h"
#include "castora_oauth/oauth_client.h"
#include "driver.h"

#include <csignal>
#include <sys/stat.h>

namespace {

using namespace castora_core;
using base::Json;
using driver::text;

base::Task<Result<Credentials>> sign_in(SessionConfig config) {
    const auto client = castora_oauth::OAuthClientBuilder{.client_id = config.client_id,
                                                          .redirect_uri = "http://127.0.0.1:5588/login",
                                                          .scopes = {"streaming"},
                                                          .service = config.service,
                                                          .message = "Welcome"}
                            .build();
    const auto token = co_await client.value().get_access_token();
    if (!token) {
        co_return fail(Error::unauthenticated(token.error().detail));
    }
    co_return Credentials::with_access_token(token->access_token);
}

driver::Outcome perform(Session session, Json call) {
    const auto op = text(call, "op");
    if (op == "connect") {
        const auto cached = session.cache()->credentials();
        CO_TRY(co_await session.connect(cached ? *cached : CO_TRY(co_await sign_in(session.config())), true));
    } else if (op == "key") {
        const auto track = CO_TRY(SpotifyId::from_raw(base::as_bytes(text(call, "track"))));
        const auto file = FileId::from_raw(base::as_bytes(text(call, "file")));
        co_return Json(base::as_text(CO_TRY(co_await session.audio_key().request(track, file))));
    } else if (op == "refresh") {
        session.refresh_transport();
    } else if (op == "shutdown") {
        session.shutdown();
    } else if (op == "state") {
        co_return Json{{"invalid", session.is_invalid()},
                       {"username", session.username()},
                       {"country", session.country()},
                       {"attributes", session.user_data().attributes},
                       {"time_delta", session.time_delta()}};
    }
    co_return Json();
}

} // namespace

int main() {
    // As the engine does; the browser must inherit neither.
    umask(S_IRWXG | S_IRWXO);
    std::ignore = std::signal(SIGPIPE, SIG_IGN);
    driver::run(perform);
}
