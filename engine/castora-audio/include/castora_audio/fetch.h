#pragma once

#include "base/async/task.h"
#include "castora_audio/byte_source.h"
#include "castora_core/cdn_url.h"
#include "castora_core/file_id.h"
#include "castora_core/session.h"

#include <memory>

namespace castora_audio {

/// Opens an encrypted file on the CDN and returns once its first bytes are in.
///
/// Tasks on this runtime then fetch, once it is read, the end of the file, what is read and a bounded stretch ahead of
/// it, so the file must be read on another thread and destroyed on this one. An address that fails or stalls is left
/// for the next; a read fails when every address has done so twice.
base::Task<base::Result<std::unique_ptr<ByteSource>>> open_cdn_file(castora_core::Session session,
                                                                    castora_core::FileId file_id);

/// How a file whose addresses are known is opened.
struct OpenOptions {
    /// Opened ahead of its turn: nobody waits for it yet. It returns once the first block is in, which is enough to
    /// start decoding, and that comes over connections that keep off those that the ones who wait use.
    bool ahead = false;
    /// Kept while the file still needs the link for what every reader needs first, so that the caller can hold other
    /// downloads back until then: until the end of the file, which a decoder that seeks reads first, is on its way once
    /// the file is read over a link that brings it within the time of a request, or else has come; or was given up;
    /// or until the file is destroyed.
    std::shared_ptr<void> settling{};
};

/// The same, for a file whose addresses are known. They must not all have expired.
base::Task<base::Result<std::unique_ptr<ByteSource>>>
open_cdn_file(castora_core::Session session, castora_core::CdnUrl addresses, OpenOptions options = {});

} // namespace castora_audio
