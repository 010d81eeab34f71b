#pragma once

#include "castora_core/cache.h"

namespace castora_core {

/// The whole of a regular file of at most `limit` bytes. Anything else, such as a device or a FIFO, is
/// refused at once, without waiting for a writer.
Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit);

/// Whether a file must survive a power failure, which costs a wait for the disk.
enum class Durability { Cached, Synced };

/// Writes a temporary file of mode 0600 beside the path and renames it, so that a failure leaves what
/// was there. Returns the size.
Result<std::uint64_t> replace_file(const std::filesystem::path& path, const Cache::Reader& contents,
                                   Durability durability);

/// Reads the text, which must outlive the reader.
Cache::Reader reader_of(std::string_view text);

} // namespace castora_core
