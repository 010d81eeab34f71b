#include "spotify/auth.h"

#include "base/log.h"
#include "castora_oauth/oauth_client.h"
#include "ipc/event.h"
#include "spotify/result_page.h"
#include "spotify/session_error.h"

namespace corvane::spotify {
namespace {

namespace fs = std::filesystem;

constexpr base::Logger logger{"corvane::spotify::auth"};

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

base::Task<base::Result<castora_core::Credentials, std::string>>
resolve_credentials(const castora_core::Cache& cache, const SessionOptions& options,
                    const base::Sender<ipc::Envelope>& events, bool sign_in_requested) {
    if (auto cached = cache.credentials()) {
        logger.info("reusing cached credentials; no sign-in required");
        co_return std::move(*cached);
    }
    if (!sign_in_requested) {
        co_return base::fail(std::string(session_error::credentials_missing));
    }
    events.send(ipc::Event::of("spotify.auth_required"));
    logger.info("starting OAuth sign-in");

    const castora_oauth::OAuthClientBuilder builder{.client_id = options.config.client_id,
                                                    .redirect_uri =
                                                        fmt::format("http://127.0.0.1:{}/login", options.oauth_port),
                                                    .scopes = {"streaming"},
                                                    .service = options.config.service,
                                                    .message = std::string(result_page)};
    const auto client = builder.build();
    if (!client) {
        logger.debug("{}", client.error());
        co_return base::fail("could not start the OAuth client");
    }
    const auto token = co_await client->get_access_token();
    if (!token) {
        logger.debug("{}", token.error());
        co_return base::fail("OAuth sign-in did not complete");
    }
    co_return castora_core::Credentials::with_access_token(token->access_token);
}

void tighten_cache_permissions(const fs::path& folder) {
    for (const fs::path& file : regular_files_in(folder).value_or(std::vector<fs::path>())) {
        std::error_code ignored;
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
        removed += fs::remove(file, ignored) ? 1 : 0;
    }
    return removed;
}

} // namespace corvane::spotify
