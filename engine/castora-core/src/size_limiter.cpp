#include "size_limiter.h"

#include "base/log.h"

#include <sys/stat.h>
#include <unistd.h>

namespace castora_core {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

constexpr base::Logger logger{"castora_core::cache"};

} // namespace

void SizeLimiter::add(const fs::path& path, std::uint64_t size, Time accessed) {
    remove(path);
    entries_.emplace(path, Entry{size, accessed});
    queue_.emplace(accessed, path);
    in_use_ += size;
}

std::optional<std::uint64_t> SizeLimiter::remove(const fs::path& path) {
    const auto node = entries_.extract(path);
    if (!node) {
        return std::nullopt;
    }
    queue_.erase({node.mapped().accessed, path});
    in_use_ -= node.mapped().size;
    return node.mapped().size;
}

std::optional<fs::path> SizeLimiter::pop() {
    if (in_use_ <= size_limit_) {
        return std::nullopt;
    }
    auto oldest = queue_.begin()->second;
    remove(oldest);
    return oldest;
}

FsSizeLimiter::FsSizeLimiter(const fs::path& folder, std::uint64_t size_limit) : limiter_(size_limit) {
    init_dir(folder);
}

void FsSizeLimiter::init_dir(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto& path = entry->path();
        struct stat status{};
        if (::lstat(path.c_str(), &status) != 0) {
            logger.warn("Could not read file \"{}\" in cache dir: {}", path.string(), Error::from_errno().message);
        } else if (S_ISDIR(status.st_mode)) {
            init_dir(path);
        } else if (S_ISREG(status.st_mode)) {
            limiter_.add(path, status.st_size,
                         system_clock::from_time_t(status.st_atim.tv_sec) +
                             std::chrono::nanoseconds(status.st_atim.tv_nsec));
        } else {
            logger.warn("File \"{}\" in cache dir has unsupported type {}", path.string(),
                        S_ISLNK(status.st_mode) ? "symbolic link" : "special file");
        }
    }
    if (error) {
        logger.warn("Could not read directory \"{}\" in cache dir: {}", folder.string(), error.message());
    }
}

void FsSizeLimiter::add(const fs::path& path, std::uint64_t size) {
    const std::scoped_lock lock(mutex_);
    limiter_.add(path, size, system_clock::now());
}

bool FsSizeLimiter::touch(const fs::path& path) {
    const std::scoped_lock lock(mutex_);
    const auto size = limiter_.remove(path);
    if (size) {
        limiter_.add(path, *size, system_clock::now());
    }
    return size.has_value();
}

void FsSizeLimiter::remove(const fs::path& path) {
    const std::scoped_lock lock(mutex_);
    limiter_.remove(path);
}

std::optional<fs::path> FsSizeLimiter::pop() {
    const std::scoped_lock lock(mutex_);
    return limiter_.pop();
}

Result<> FsSizeLimiter::prune() {
    auto path = pop();
    if (path) {
        logger.debug("Cache dir exceeds limit, removing least recently used files.");
    }
    Result<> outcome;
    std::size_t removed = 0;
    for (; path; path = pop()) {
        if (::unlink(path->c_str()) == 0) {
            ++removed;
        } else {
            outcome = fail(Error::from_errno());
            logger.warn("Could not remove file \"{}\" from cache dir: {}", path->string(), outcome.error().message);
        }
    }
    if (removed > 0) {
        logger.info("Removed {} cache files.", removed);
    }
    return outcome;
}

} // namespace castora_core
