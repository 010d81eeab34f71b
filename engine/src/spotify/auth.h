#pragma once

#include "castora_core/authentication.h"
#include "castora_core/cache.h"
#include "spotify/session_links.h"

namespace corvane::spotify {

/// The cached credentials or else, if the user has asked for it, those of a sign-in in the browser, which takes as long
/// as the user does.
base::Task<base::Result<castora_core::Credentials, std::string>>
resolve_credentials(const castora_core::Cache& cache, const SessionOptions& options,
                    const base::Sender<ipc::Envelope>& events, bool sign_in_requested);

// These two touch only the regular files directly in the folder, follow no link and pass over failures.

/// Leaves the files to their owner alone.
void tighten_cache_permissions(const std::filesystem::path& folder);
/// Removes the files and counts them. Nothing when the folder cannot be listed.
std::optional<std::size_t> empty_cache(const std::filesystem::path& folder);

} // namespace corvane::spotify
