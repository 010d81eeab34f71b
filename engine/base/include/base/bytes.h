/*
 * Converts between text, integers and raw bytes, joins pieces, and parses input front to back.
 * Views borrow their memory, while `Bytes` and `ByteArray` own theirs. The reader's typed reads
 * all go through `take`, so its one bounds check covers them.
 */
#pragma once

#include "base/result.h"

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace base {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
template <std::size_t N>
using ByteArray = std::array<std::uint8_t, N>;

// Copies nothing: the view is valid only as long as the text's storage.
inline ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view as_text(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes to_bytes(ByteView bytes) {
    return {bytes.begin(), bytes.end()};
}

// `le_bytes` and `le` reinterpret memory as it lies, which is little-endian only on such a
// machine.
static_assert(std::endian::native == std::endian::little);

template <std::integral T>
constexpr ByteArray<sizeof(T)> le_bytes(T value) {
    return std::bit_cast<ByteArray<sizeof(T)>>(value);
}

template <std::integral T>
constexpr ByteArray<sizeof(T)> be_bytes(T value) {
    // For the 16-bit 0x1234 the swap gives 0x3412, stored low byte first as 12 34.
    return le_bytes(std::byteswap(value));
}

/// Writes bytes: `append(frame, be_bytes<std::uint16_t>(length), payload)`.
template <std::convertible_to<ByteView>... Pieces>
void append(Bytes& to, const Pieces&... pieces) {
    (to.insert(to.end(), std::begin(pieces), std::end(pieces)), ...);
}

/// The pieces, one after the other.
template <std::convertible_to<ByteView>... Pieces>
Bytes concat(const Pieces&... pieces) {
    Bytes joined;
    // The fold has no initial value, so a call without pieces does not compile.
    joined.reserve((std::size(pieces) + ...));
    append(joined, pieces...);
    return joined;
}

/// Reads outside bytes from the front. A read past the end fails and consumes nothing.
class ByteReader {
public:
    explicit ByteReader(ByteView bytes) : rest_(bytes) {}

    ByteView rest() const { return rest_; }
    bool empty() const { return rest_.empty(); }

    Result<ByteView> take(std::size_t count) {
        if (count > rest_.size()) {
            return fail(Error::failed_precondition("unexpected end of data"));
        }
        // `exchange` moves `rest_` past the bytes but yields the old view, whose first `count`
        // bytes are returned.
        return std::exchange(rest_, rest_.subspan(count)).first(count);
    }

    template <std::size_t N>
    Result<ByteArray<N>> array() {
        // A copy, so unlike the view from `take` it may outlive the input.
        ByteArray<N> copy;
        std::ranges::copy(TRY(take(N)), copy.begin());
        return copy;
    }

    /// A little-endian integer.
    template <std::integral T>
    Result<T> le() {
        return std::bit_cast<T>(TRY(array<sizeof(T)>()));
    }

    /// A big-endian integer.
    template <std::integral T>
    Result<T> be() {
        return std::byteswap(TRY(le<T>()));
    }

private:
    ByteView rest_;
};

} // namespace base
