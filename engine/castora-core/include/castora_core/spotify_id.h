#pragma once

#include "base/bytes.h"
#include "castora_core/error.h"

namespace castora_core {

/// The 128-bit id of a track, episode, album, artist, show or playlist.
class SpotifyId {
public:
    SpotifyId() = default;

    /// Exactly 22 digits.
    static Result<SpotifyId> from_base62(std::string_view text);
    /// Exactly 16 bytes, most significant first.
    static Result<SpotifyId> from_raw(base::ByteView bytes);

    std::string to_base62() const;
    const base::ByteArray<16>& to_raw() const { return raw_; }
    std::string to_string() const { return to_base62(); }

    auto operator<=>(const SpotifyId&) const = default;

private:
    base::ByteArray<16> raw_{};
};

} // namespace castora_core
