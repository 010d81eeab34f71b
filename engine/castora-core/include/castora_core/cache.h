#pragma once

#include "base/descriptor.h"
#include "castora_core/authentication.h"
#include "castora_core/file_id.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace castora_core {

class FsSizeLimiter;

/// What the engine keeps on disk. Safe from any thread; copies share the accounting of the audio store.
/// A file is replaced whole or not at all, and only its owner can read it.
class Cache {
public:
    using Folder = std::optional<std::filesystem::path>;
    /// Fills the front of the buffer and returns how much; 0 at the end.
    using Reader = std::function<Result<std::size_t>(std::span<std::uint8_t> buffer)>;

    /// Creates the folders and prunes the audio store to the limit, in bytes. Whatever has no folder is not kept.
    static Result<Cache> create(const Folder& credentials, const Folder& volume, const Folder& audio = {},
                                std::optional<std::uint64_t> size_limit = {});

    // These three only log their failures.
    std::optional<Credentials> credentials() const;
    void save_credentials(const Credentials& credentials) const;
    void save_volume(std::uint16_t volume) const;

    std::optional<std::filesystem::path> file_path(const FileId& id) const;
    /// The stored file, open for reading, which now counts as the most recently used.
    std::optional<base::Descriptor> file(const FileId& id) const;
    /// Returns the file's path, even when pruning has removed it again.
    Result<std::filesystem::path> save_file(const FileId& id, const Reader& contents) const;
    Result<> remove_file(const FileId& id) const;

private:
    Cache() = default;

    Folder credentials_folder_;
    Folder volume_folder_;
    Folder audio_folder_;
    std::shared_ptr<FsSizeLimiter> size_limiter_;
};

} // namespace castora_core
