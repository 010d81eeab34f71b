#pragma once

#include "castora_audio/byte_source.h"

#include <optional>

namespace castora_playback {

/// A position in a file, for the codec libraries' callbacks. Those cannot carry an error, so it is kept here.
class FileCursor {
public:
    FileCursor(castora_audio::ByteSource& file, std::stop_token stop) : file_(file), stop_(std::move(stop)) {}

    /// How many bytes were read: none at the end of the file, and none ever again after an error.
    std::size_t read(void* buffer, std::size_t count);
    /// As `lseek`.
    std::int64_t seek(std::int64_t offset, int whence);

    std::uint64_t position() const { return position_; }
    std::uint64_t size() const { return file_.size(); }
    bool at_end() const { return error_ || position_ >= size(); }

    /// The error of a read, if there was one.
    base::Result<> status() const;
    /// Why decoding cannot go on: the error of a read, or else this damage to the file.
    std::unexpected<base::Error> fail(std::string damage) const;

private:
    castora_audio::ByteSource& file_;
    std::stop_token stop_;
    std::uint64_t position_ = 0;
    std::optional<base::Error> error_;
};

} // namespace castora_playback
