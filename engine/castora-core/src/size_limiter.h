#pragma once

#include "castora_core/error.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace castora_core {

/// Accounts for files and names the least recently used one while they exceed the limit.
class SizeLimiter {
public:
    using Time = std::chrono::system_clock::time_point;

    explicit SizeLimiter(std::uint64_t size_limit) : size_limit_(size_limit) {}

    /// Replaces what was known of the path.
    void add(const std::filesystem::path& path, std::uint64_t size, Time accessed);
    /// Returns the size, if the path was known.
    std::optional<std::uint64_t> remove(const std::filesystem::path& path);
    /// Forgets and returns the path to evict next.
    std::optional<std::filesystem::path> pop();

private:
    struct Entry {
        std::uint64_t size;
        Time accessed;
    };

    std::map<std::filesystem::path, Entry> entries_;
    std::set<std::pair<Time, std::filesystem::path>> queue_;
    std::uint64_t size_limit_;
    std::uint64_t in_use_ = 0;
};

/// Keeps a folder under a size limit. Safe from any thread.
class FsSizeLimiter {
public:
    /// Counts every regular file under the folder, following no link.
    FsSizeLimiter(const std::filesystem::path& folder, std::uint64_t size_limit);

    void add(const std::filesystem::path& path, std::uint64_t size);
    /// Marks the file as just used; false when it is not known.
    bool touch(const std::filesystem::path& path);
    void remove(const std::filesystem::path& path);
    /// Deletes files until the limit holds. Goes on after a failure and returns the last one.
    Result<> prune();

private:
    void init_dir(const std::filesystem::path& folder);
    std::optional<std::filesystem::path> pop();

    std::mutex mutex_;
    SizeLimiter limiter_;
};

} // namespace castora_core
