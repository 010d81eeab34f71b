/*
 * Supplies the credentials a session starts with and looks after the folder they are cached in. A
 * cached set is used without asking; otherwise a sign-in in the browser runs against the command
 * channel, so a new request or a shutdown can interrupt it. The folder functions share one
 * listing, taken whole before a file is changed or removed.
 */
#include "spotify/auth.h"

#include "base/async/select.h"
#include "base/log.h"
#include "castora_oauth/oauth_client.h"
#include "ipc/event.h"
#include "spotify/result_page.h"
#include "spotify/session_error.h"

namespace corvane::spotify {
namespace {

namespace fs = std::filesystem;

constexpr base::Logger logger{"corvane::spotify::auth"};

// Nothing means that the folder could not be opened, an empty list that no regular file was found.
// `symlink_status` judges the entry itself, so a link to a file is left out.
std::optional<std::vector<fs::path>> regular_files_in(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<fs::path> files;
    // A failed step ends the listing.
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        if (fs::is_regular_file(entry->symlink_status(error))) {
            files.push_back(entry->path());
        }
    }
    return files;
}

} // namespace

// Commands dropped here are consumed, so a Play sent during a sign-in is not carried out later. A
// channel that yields nothing more counts as the end, like a shutdown.
base::Task<bool> next_sign_in_request(base::Receiver<EngineCommand>& commands) {
    while (const auto command = co_await commands.recv()) {
        if (command->kind == EngineCommand::SignIn || command->kind == EngineCommand::Shutdown) {
            co_return command->kind == EngineCommand::SignIn;
        }
    }
    co_return false;
}

base::Task<base::Result<std::optional<castora_core::Credentials>, std::string>>
resolve_credentials(const castora_core::Cache& cache, const SessionOptions& options, SessionLinks& links,
                    bool sign_in_requested) {
    if (auto cached = cache.credentials()) {
        logger.info("reusing cached credentials; no sign-in required");
        co_return std::move(*cached);
    }
    if (!sign_in_requested) {
        co_return base::fail(std::string(session_error::credentials_missing));
    }
    const castora_oauth::OAuthClientBuilder builder{.client_id = options.config.client_id,
                                                    .redirect_uri =
                                                        fmt::format("http://127.0.0.1:{}/login", options.oauth_port),
                                                    .scopes = {"streaming"},
                                                    .service = options.config.service,
                                                    .message = std::string(result_page)};
    // The user who asks again has lost the tab, or closed it, and waits for a new one.
    while (true) {
        links.events.send(ipc::Event::of("spotify.auth_required"));
        logger.info("starting OAuth sign-in");
        const auto client = builder.build();
        if (!client) {
            logger.debug("{}", client.error());
            co_return base::fail("could not start the OAuth client");
        }
        auto [token, asked_again] =
            co_await base::first_of(client->get_access_token(), next_sign_in_request(links.commands));
        // An engaged false is the end, tested before the token so that it wins. An engaged true
        // without a token falls through to the next pass, which builds a new client.
        if (asked_again && !*asked_again) {
            co_return std::nullopt;
        }
        // The outer optional says whether the sign-in finished, the inner result whether it
        // succeeded. The detail goes to the log alone.
        if (token && !*token) {
            logger.debug("{}", token->error());
            co_return base::fail("OAuth sign-in did not complete");
        }
        if (token) {
            co_return castora_core::Credentials::with_access_token((*token)->access_token);
        }
        logger.info("sign-in requested again; the one under way is given up");
    }
}

void tighten_cache_permissions(const fs::path& folder) {
    for (const fs::path& file : regular_files_in(folder).value_or(std::vector<fs::path>())) {
        std::error_code ignored;
        // The given permissions replace the old ones: 0644 becomes 0600.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ignored);
    }
}

std::optional<std::size_t> empty_cache(const fs::path& folder) {
    const auto files = regular_files_in(folder);
    if (!files) {
        return std::nullopt;
    }
    std::size_t removed = 0;
    for (const fs::path& file : *files) {
        std::error_code ignored;
        // Counts what was really deleted: three files of which one fails give 2.
        removed += fs::remove(file, ignored) ? 1 : 0;
    }
    return removed;
}

} // namespace corvane::spotify
