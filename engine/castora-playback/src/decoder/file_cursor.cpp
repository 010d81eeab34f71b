#include "decoder/file_cursor.h"

#include <cstdio>

namespace castora_playback {

std::size_t FileCursor::read(void* buffer, std::size_t count) {
    if (stop_.stop_requested()) {
        error_ = base::Error::cancelled("decoding was called off");
    }
    if (error_) {
        return 0;
    }
    const auto got = file_.read_at(position_, {static_cast<std::uint8_t*>(buffer), count}, stop_);
    if (!got) {
        error_ = got.error();
        return 0;
    }
    position_ += *got;
    return *got;
}

std::int64_t FileCursor::seek(std::int64_t offset, int whence) {
    const std::uint64_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position_ : size();
    std::int64_t target = 0;
    if (__builtin_add_overflow(origin, offset, &target) || target < 0) {
        return -1;
    }
    position_ = target;
    return target;
}

base::Result<> FileCursor::status() const {
    if (error_) {
        return base::fail(*error_);
    }
    return {};
}

std::unexpected<base::Error> FileCursor::fail(std::string damage) const {
    return base::fail(error_.value_or(base::Error::data_loss(std::move(damage))));
}

} // namespace castora_playback
