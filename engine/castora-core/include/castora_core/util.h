#pragma once

#include "base/async/runtime.h"
#include "base/bytes.h"
#include "castora_core/error.h"

namespace castora_core {

struct HashCashSolution {
    base::ByteArray<16> suffix;
    base::Duration elapsed;
};

/// Finds a suffix with which the prefix hashes to `length` trailing zero bits, or gives up at the
/// limit of real time. It computes all that while: call it through `run_blocking`.
Result<HashCashSolution> solve_hash_cash(base::ByteView context, base::ByteView prefix, std::int32_t length,
                                         std::chrono::seconds limit = std::chrono::seconds(5));

/// What goes between the URL and one more query parameter.
inline std::string_view get_next_query_separator(std::string_view url) {
    return url.contains('?') ? "&" : "?";
}

} // namespace castora_core
