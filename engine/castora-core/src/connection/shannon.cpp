#include "connection/shannon.h"

namespace castora_core {
namespace {

using std::rotl;

constexpr std::uint32_t initial_konst = 0x6996c53a;

std::uint32_t f1(std::uint32_t w) {
    w ^= rotl(w, 5) | rotl(w, 7);
    return w ^ (rotl(w, 19) | rotl(w, 22));
}

std::uint32_t f2(std::uint32_t w) {
    w ^= rotl(w, 7) | rotl(w, 22);
    return w ^ (rotl(w, 5) | rotl(w, 19));
}

void shift_in(std::array<std::uint32_t, 16>& words, std::uint32_t word) {
    std::shift_left(words.begin(), words.end(), 1);
    words.back() = word;
}

} // namespace

Shannon::Shannon(base::ByteView key) {
    for (std::size_t i = 2; i < r_.size(); ++i) {
        r_[i] = r_[i - 1] + r_[i - 2];
    }
    load(key);
    keyed_ = r_;
}

void Shannon::nonce(base::ByteView nonce) {
    r_ = keyed_;
    load(nonce);
    pending_ = 0;
    pending_bits_ = 0;
}

void Shannon::apply(std::span<std::uint8_t> data, Direction direction) {
    for (auto& byte : data) {
        if (pending_bits_ == 0) {
            cycle();
        }
        const std::uint8_t given = byte;
        byte ^= output_ >> pending_bits_;
        pending_ |= std::uint32_t{direction == Direction::Encrypt ? given : byte} << pending_bits_;
        pending_bits_ += 8;
        if (pending_bits_ == 32) {
            absorb_pending();
        }
    }
}

void Shannon::finish(std::span<std::uint8_t> mac) {
    const unsigned lacking_bits = (32 - pending_bits_) % 32;
    if (lacking_bits != 0) {
        absorb_pending();
    }
    cycle();
    r_[13] ^= initial_konst ^ (lacking_bits << 3);
    fold_crc();
    diffuse();
    for (; !mac.empty(); mac = mac.subspan(4)) {
        cycle();
        std::ranges::copy(base::le_bytes(output_), mac.begin());
    }
}

void Shannon::load(base::ByteView bytes) {
    konst_ = initial_konst;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        r_[13] ^= std::uint32_t{bytes[at]} << at % 4 * 8;
        if (at % 4 == 3 || at + 1 == bytes.size()) {
            cycle();
        }
    }
    r_[13] ^= bytes.size();
    cycle();
    crc_ = r_;
    diffuse();
    fold_crc();
    konst_ = r_[0];
}

void Shannon::cycle() {
    shift_in(r_, f1(r_[12] ^ r_[13] ^ konst_) ^ rotl(r_[0], 1));
    const auto feedback = f2(r_[2] ^ r_[15]);
    r_[0] ^= feedback;
    output_ = feedback ^ r_[8] ^ r_[12];
}

void Shannon::diffuse() {
    for (std::size_t i = 0; i < r_.size(); ++i) {
        cycle();
    }
}

void Shannon::fold_crc() {
    for (std::size_t i = 0; i < r_.size(); ++i) {
        r_[i] ^= crc_[i];
    }
}

void Shannon::absorb_pending() {
    shift_in(crc_, crc_[0] ^ crc_[2] ^ crc_[15] ^ pending_);
    r_[13] ^= std::exchange(pending_, 0);
    pending_bits_ = 0;
}

} // namespace castora_core
