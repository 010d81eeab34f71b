#pragma once

#include "base/text.h"

#include <cstdint>
#include <utility>

namespace castora_audio {

/// Which bytes an answer holds, from `first` up to, not including, `end`.
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t total = 0;

    /// Reads "bytes 0-99/1234".
    static std::optional<ContentRange> parse(std::string_view text) {
        constexpr std::string_view unit = "bytes ";
        const std::size_t dash = text.find('-');
        const std::size_t slash = text.find('/', dash);
        if (!text.starts_with(unit) || slash == std::string_view::npos) {
            return std::nullopt;
        }
        const auto first = base::parse_integer<std::uint64_t>(text.substr(unit.size(), dash - unit.size()));
        const auto last = base::parse_integer<std::uint64_t>(text.substr(dash + 1, slash - dash - 1));
        // Signed, as the decoders' offsets are.
        const auto total = base::parse_integer<std::int64_t>(text.substr(slash + 1));
        if (!first || !last || !total || *first > *last || std::cmp_greater_equal(*last, *total)) {
            return std::nullopt;
        }
        return ContentRange{*first, *last + 1, static_cast<std::uint64_t>(*total)};
    }

    bool operator==(const ContentRange&) const = default;
};

} // namespace castora_audio
