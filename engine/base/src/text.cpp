#include "base/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>

namespace base {
namespace {

char lower(char letter) {
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}

} // namespace

std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(space);
    return first == std::string_view::npos ? "" : text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (auto end = text.find(separator); end != std::string_view::npos; end = text.find(separator)) {
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    pieces.push_back(text);
    return pieces;
}

std::string to_lower(std::string_view text) {
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), lower);
    return lowered;
}

bool equals_ignoring_case(std::string_view left, std::string_view right) {
    return std::ranges::equal(left, right, {}, lower, lower);
}

bool is_utf8(std::string_view text) {
    constexpr std::array<std::uint32_t, 5> smallest_of_length{0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[at++]);
        const int length = std::countl_one(lead);
        if (length == 0) {
            continue;
        }
        if (length == 1 || length > 4) {
            return false;
        }
        std::uint32_t point = lead & (0x7fU >> length);
        for (int i = 1; i < length; ++i, ++at) {
            if (at == text.size() || (text[at] & 0xc0) != 0x80) {
                return false;
            }
            point = point << 6 | (text[at] & 0x3f);
        }
        if (point < smallest_of_length[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
            return false;
        }
    }
    return true;
}

std::string percent_encoded(std::string_view text, std::string_view kept) {
    std::string encoded;
    for (const char each : text) {
        const auto byte = static_cast<unsigned char>(each);
        if (std::isalnum(byte) != 0 || std::string_view("-._~").contains(each) || kept.contains(each)) {
            encoded += each;
        } else {
            encoded += fmt::format("%{:02X}", byte);
        }
    }
    return encoded;
}

std::string_view leading_text(std::string_view text, std::size_t characters, std::size_t bytes) {
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size() && at <= bytes; ++at) {
        if ((text[at] & 0xc0) != 0x80) {
            end = at;
            if (characters-- == 0) {
                return text.substr(0, end);
            }
        }
    }
    return text.size() <= bytes ? text : text.substr(0, end);
}

std::string format_duration(std::chrono::nanoseconds duration) {
    constexpr std::array<std::pair<double, std::string_view>, 3> units{{{1e9, "s"}, {1e6, "ms"}, {1e3, "µs"}}};
    const auto count = static_cast<double>(duration.count());
    for (const auto& [size, name] : units) {
        if (count >= size) {
            return fmt::format("{}{}", count / size, name);
        }
    }
    return fmt::format("{}ns", duration.count());
}

} // namespace base
