#pragma once

#include "base/crypto.h"

#include <algorithm>
#include <cctype>

namespace corvane::airplay {

/// A random UUID as receivers write them.
inline std::string upper_case_uuid() {
    auto uuid = base::random_uuid();
    std::ranges::transform(uuid, uuid.begin(), [](unsigned char digit) { return std::toupper(digit); });
    return uuid;
}

} // namespace corvane::airplay
