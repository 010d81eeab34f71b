#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace fuzz {

using Input = std::span<const std::uint8_t>;

/// Defined by each target. Returns for every input, and keeps nothing from one to the next.
void exercise(Input input);

/// Stops the program unless the invariant holds.
inline void require(bool holds, const char* invariant) {
    if (!holds) {
        std::fprintf(stderr, "broken invariant: %s\n", invariant);
        std::abort();
    }
}

/// The input in reads of growing size, as a socket might deliver it.
inline std::vector<Input> in_pieces(Input input) {
    std::vector<Input> pieces;
    while (!input.empty()) {
        pieces.push_back(input.first(std::min(input.size(), pieces.size() + 1)));
        input = input.subspan(pieces.back().size());
    }
    return pieces;
}

} // namespace fuzz
