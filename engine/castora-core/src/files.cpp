#include "files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

namespace castora_core {
namespace {

constexpr std::size_t chunk_size = 16 * 1024;

/// Makes a read or write call until no signal interrupts it.
Result<std::size_t> transferred(auto call) {
    ssize_t count = 0;
    do {
        count = call();
    } while (count < 0 && errno == EINTR);
    return count < 0 ? fail(Error::from_errno()) : Result<std::size_t>(count);
}

Result<std::uint64_t> fill(const base::Descriptor& file, const Cache::Reader& contents, Durability durability) {
    std::uint64_t size = 0;
    base::ByteArray<chunk_size> chunk;
    while (const auto count = TRY(contents(chunk))) {
        for (base::ByteView rest(chunk.data(), count); !rest.empty();) {
            rest = rest.subspan(TRY(transferred([&] { return ::write(file.get(), rest.data(), rest.size()); })));
        }
        size += count;
    }
    if (durability == Durability::Synced && ::fsync(file.get()) != 0) {
        return fail(Error::from_errno());
    }
    return size;
}

} // namespace

Result<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
    const base::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) {
        return fail(Error::from_errno());
    }
    struct stat status{};
    if (::fstat(file.get(), &status) != 0) {
        return fail(Error::from_errno());
    }
    if (!S_ISREG(status.st_mode)) {
        return fail(Error::invalid_argument(fmt::format("{} is not a regular file", path.string())));
    }
    const auto too_large = [&] {
        return Error::resource_exhausted(fmt::format("{} is larger than {} bytes", path.string(), limit));
    };
    if (static_cast<std::uintmax_t>(status.st_size) > limit) {
        return fail(too_large());
    }
    // The file may grow while it is read.
    std::string text;
    std::array<char, chunk_size> chunk;
    while (const auto count = TRY(transferred([&] { return ::read(file.get(), chunk.data(), chunk.size()); }))) {
        if (count > limit - text.size()) {
            return fail(too_large());
        }
        text.append(chunk.data(), count);
    }
    return text;
}

Result<std::uint64_t> replace_file(const std::filesystem::path& path, const Cache::Reader& contents,
                                   Durability durability) {
    auto temporary = path.string() + ".XXXXXX";
    const base::Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) {
        return fail(Error::from_errno());
    }
    auto size = fill(file, contents, durability);
    if (size && ::rename(temporary.c_str(), path.c_str()) != 0) {
        size = fail(Error::from_errno());
    }
    if (!size) {
        ::unlink(temporary.c_str());
    }
    return size;
}

Cache::Reader reader_of(std::string_view text) {
    return [text](std::span<std::uint8_t> buffer) mutable -> Result<std::size_t> {
        const auto count = text.copy(reinterpret_cast<char*>(buffer.data()), buffer.size());
        text.remove_prefix(count);
        return count;
    };
}

} // namespace castora_core
