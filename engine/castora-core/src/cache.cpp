#include "castora_core/cache.h"

#include "base/log.h"
#include "files.h"
#include "size_limiter.h"

#include <fcntl.h>

namespace castora_core {
namespace {

namespace fs = std::filesystem;

constexpr base::Logger logger{"castora_core::cache"};
constexpr std::string_view credentials_name = "credentials.json";
// Real credentials take a few hundred bytes.
constexpr std::size_t max_credentials_bytes = 64 * 1024;

Result<> create_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return error ? fail(Error::from(error)) : Result<>();
}

Result<fs::path> configured(std::optional<fs::path> path) {
    return path ? Result<fs::path>(std::move(*path))
                : fail(Error::failed_precondition("audio cache location is not configured"));
}

Result<Credentials> read_credentials(const fs::path& path) {
    return Credentials::from_json(TRY(read_file(path, max_credentials_bytes)));
}

} // namespace

Result<Cache> Cache::create(const Folder& credentials, const Folder& volume, const Folder& audio,
                            std::optional<std::uint64_t> size_limit) {
    for (const auto& folder : {credentials, volume, audio}) {
        if (folder) {
            TRY(create_folder(*folder));
        }
    }
    Cache cache;
    cache.credentials_folder_ = credentials;
    cache.volume_folder_ = volume;
    cache.audio_folder_ = audio;
    if (audio && size_limit) {
        cache.size_limiter_ = std::make_shared<FsSizeLimiter>(*audio, *size_limit);
        TRY(cache.size_limiter_->prune());
    }
    return cache;
}

std::optional<Credentials> Cache::credentials() const {
    if (!credentials_folder_) {
        return std::nullopt;
    }
    auto credentials = read_credentials(*credentials_folder_ / credentials_name);
    if (credentials) {
        return std::move(*credentials);
    }
    if (credentials.error().kind != ErrorKind::NotFound) {
        logger.warn("Error reading credentials from cache: {}", credentials.error());
    }
    return std::nullopt;
}

void Cache::save_credentials(const Credentials& credentials) const {
    if (!credentials_folder_) {
        return;
    }
    const auto saved =
        replace_file(*credentials_folder_ / credentials_name, reader_of(credentials.to_json()), Durability::Synced);
    if (!saved) {
        logger.warn("Cannot save credentials to cache: {}", saved.error().message);
    }
}

void Cache::save_volume(std::uint16_t volume) const {
    if (!volume_folder_) {
        return;
    }
    const auto saved = replace_file(*volume_folder_ / "volume", reader_of(std::to_string(volume)), Durability::Cached);
    if (!saved) {
        logger.warn("Cannot save volume to cache: {}", saved.error().message);
    }
}

std::optional<fs::path> Cache::file_path(const FileId& id) const {
    if (!audio_folder_) {
        return std::nullopt;
    }
    const auto name = id.to_base16();
    return *audio_folder_ / name.substr(0, 2) / name.substr(2);
}

std::optional<base::Descriptor> Cache::file(const FileId& id) const {
    const auto path = file_path(id);
    if (!path) {
        return std::nullopt;
    }
    base::Descriptor opened(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
    if (!opened) {
        if (const auto error = Error::from_errno(); error.kind != ErrorKind::NotFound) {
            logger.warn("Error reading file from cache: {}", error.message);
        }
        return std::nullopt;
    }
    if (size_limiter_ && !size_limiter_->touch(*path)) {
        logger.error("limiter could not touch \"{}\"", path->string());
    }
    return opened;
}

Result<fs::path> Cache::save_file(const FileId& id, const Reader& contents) const {
    auto path = TRY(configured(file_path(id)));
    TRY(create_folder(path.parent_path()));
    const auto size = TRY(replace_file(path, contents, Durability::Synced));
    if (size_limiter_) {
        size_limiter_->add(path, size);
        TRY(size_limiter_->prune());
    }
    return path;
}

Result<> Cache::remove_file(const FileId& id) const {
    const auto path = TRY(configured(file_path(id)));
    if (::unlink(path.c_str()) != 0) {
        return fail(Error::from_errno());
    }
    if (size_limiter_) {
        size_limiter_->remove(path);
    }
    return {};
}

} // namespace castora_core
