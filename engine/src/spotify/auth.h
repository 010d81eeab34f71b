#pragma once

#include "castora_core/authentication.h"
#include "castora_core/cache.h"
#include "spotify/session_links.h"

namespace corvane::spotify {

/// The cached credentials or else, if the user has asked for it, those of a sign-in in the browser, which takes as long
/// as the user does. Meanwhile each new request for a sign-in opens a fresh one in its place, whose address alone is
/// answered from then on; a shutdown ends the sign-in with nothing.
base::Task<base::Result<std::optional<castora_core::Credentials>, std::string>>
resolve_credentials(const castora_core::Cache& cache, const SessionOptions& options, SessionLinks& links,
                    bool sign_in_requested);

/// Takes commands until one asks for a sign-in (true) or for the end (false). The others mean nothing while there is
/// no session, and are dropped.
base::Task<bool> next_sign_in_request(base::Receiver<EngineCommand>& commands);

// These two touch only the regular files directly in the folder, follow no link and pass over failures.

/// Leaves the files to their owner alone.
void tighten_cache_permissions(const std::filesystem::path& folder);
/// Removes the files and counts them. Nothing when the folder cannot be listed.
std::optional<std::size_t> empty_cache(const std::filesystem::path& folder);

} // namespace corvane::spotify
