#pragma once

#include "base/async/task.h"
#include "castora_core/date.h"
#include "castora_core/file_id.h"
#include "castora_core/session.h"

#include <vector>

namespace castora_protocol::storage_resolve {
class StorageResolveResponse;
}

namespace castora_core {

/// An address is signed: whoever has it can download the file. Keep it out of logs and errors.
struct MaybeExpiringUrl {
    std::string url;
    /// Five minutes before the time that the address itself names.
    std::optional<Date> expiry;
};

/// Where one audio file can be downloaded. It never refreshes itself.
struct CdnUrl {
    FileId file_id;
    std::vector<MaybeExpiringUrl> urls;

    static base::Task<base::Result<CdnUrl>> resolve(Session session, FileId file_id);
    /// Fails when the file is on no CDN, or an address is not an http or https URL.
    static base::Result<CdnUrl> try_from(FileId file_id,
                                         const castora_protocol::storage_resolve::StorageResolveResponse& storage);

    /// The addresses that have not expired, in the service's order. Never an empty list.
    base::Result<std::vector<std::string>> try_get_urls() const;
};

} // namespace castora_core
