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
/// Tasks on this runtime then fetch what is read and a bounded stretch ahead of it, so the file must be read on another
/// thread and destroyed on this one. An address that fails or stalls is left for the next; a read fails when every
/// address has done so twice.
base::Task<base::Result<std::unique_ptr<ByteSource>>> open_cdn_file(castora_core::Session session,
                                                                    castora_core::FileId file_id);
/// The same, for a file whose addresses are known. They must not all have expired.
base::Task<base::Result<std::unique_ptr<ByteSource>>> open_cdn_file(castora_core::Session session,
                                                                    castora_core::CdnUrl addresses);

} // namespace castora_audio
