#pragma once

#include <algorithm>
#include <optional>
#include <string>

namespace corvane::airplay {

/// The code that a receiver shows on its screen.
class PairingCode {
public:
    /// What to tell someone whose text `parse` refused.
    static constexpr std::string_view rule = "a code is four to eight digits";

    /// Does not trim.
    static std::optional<PairingCode> parse(std::string_view text) {
        const bool digits = std::ranges::all_of(text, [](char digit) { return digit >= '0' && digit <= '9'; });
        return digits && text.size() >= 4 && text.size() <= 8 ? std::optional(PairingCode(text)) : std::nullopt;
    }

    const std::string& digits() const { return digits_; }

    bool operator==(const PairingCode&) const = default;

private:
    explicit PairingCode(std::string_view digits) : digits_(digits) {}

    std::string digits_;
};

} // namespace corvane::airplay
