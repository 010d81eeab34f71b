#include "castora_core/spotify_id.h"

namespace castora_core {
namespace {

constexpr std::string_view alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t base62_length = 22;

auto invalid_id() {
    return fail(Error::invalid_argument("ID cannot be parsed"));
}

} // namespace

Result<SpotifyId> SpotifyId::from_base62(std::string_view text) {
    if (text.size() != base62_length) {
        return invalid_id();
    }
    SpotifyId id;
    for (const char digit : text) {
        auto carry = alphabet.find(digit);
        if (carry == std::string_view::npos) {
            return invalid_id();
        }
        for (auto byte = id.raw_.rbegin(); byte != id.raw_.rend(); ++byte) {
            carry += *byte * alphabet.size();
            *byte = carry & 0xff;
            carry >>= 8;
        }
        if (carry != 0) {
            return invalid_id();
        }
    }
    return id;
}

Result<SpotifyId> SpotifyId::from_raw(base::ByteView bytes) {
    SpotifyId id;
    if (bytes.size() != id.raw_.size()) {
        return invalid_id();
    }
    std::ranges::copy(bytes, id.raw_.begin());
    return id;
}

std::string SpotifyId::to_base62() const {
    std::string text(base62_length, '0');
    auto rest = raw_;
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit) {
        std::size_t remainder = 0;
        for (auto& byte : rest) {
            remainder = remainder << 8 | byte;
            byte = remainder / alphabet.size();
            remainder %= alphabet.size();
        }
        *digit = alphabet[remainder];
    }
    return text;
}

} // namespace castora_core
