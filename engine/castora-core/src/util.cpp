#include "castora_core/util.h"

#include "base/crypto.h"
#include "base/text.h"

namespace castora_core {
namespace {

std::uint64_t last_word(const base::ByteArray<20>& digest) {
    return *base::ByteReader(std::span(digest).last(8)).be<std::uint64_t>();
}

} // namespace

Result<HashCashSolution> solve_hash_cash(base::ByteView context, base::ByteView prefix, std::int32_t length,
                                         std::chrono::seconds limit) {
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - started; };
    const auto seed = last_word(base::sha1({context}));
    for (std::uint64_t n = 0; elapsed() < limit; ++n) {
        const auto suffix = std::bit_cast<base::ByteArray<16>>(std::array{base::be_bytes(seed + n), base::be_bytes(n)});
        if (length >= 0 && std::countr_zero(last_word(base::sha1({prefix, suffix}))) >= length) {
            return HashCashSolution{suffix, elapsed()};
        }
    }
    return fail(Error::deadline_exceeded(fmt::format("{} seconds expired", limit.count())));
}

} // namespace castora_core
