#include "castora_playback/convert.h"

#include <algorithm>
#include <bit>

namespace castora_playback {
namespace {

template <int Bits>
std::int32_t quantise(double sample) {
    constexpr double full_scale = std::int64_t{1} << (Bits - 1);
    // Adding this leaves the rounded integer in the low bits. Unlike lrint, it vectorises.
    constexpr double rounder = 0x1.8p52;
    const double clipped = std::min(std::max(-full_scale, sample * full_scale), full_scale - 1);
    return static_cast<std::int32_t>(std::bit_cast<std::int64_t>(clipped + rounder));
}

template <class T>
std::vector<T> convert(std::span<const double> samples, auto conversion) {
    std::vector<T> converted(samples.size());
    std::ranges::transform(samples, converted.begin(), conversion);
    return converted;
}

} // namespace

std::vector<std::int32_t> Converter::f64_to_s32(std::span<const double> samples) const {
    return convert<std::int32_t>(samples, quantise<32>);
}

std::vector<std::int32_t> Converter::f64_to_s24(std::span<const double> samples) const {
    return convert<std::int32_t>(samples, quantise<24>);
}

std::vector<std::array<std::uint8_t, 3>> Converter::f64_to_s24_3(std::span<const double> samples) const {
    return convert<std::array<std::uint8_t, 3>>(samples, [](double sample) {
        const std::int32_t value = quantise<24>(sample);
        return std::array{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                          static_cast<std::uint8_t>(value >> 16)};
    });
}

std::vector<std::int16_t> Converter::f64_to_s16(std::span<const double> samples) const {
    std::vector<std::int16_t> converted(samples.size());
    f64_to_s16(samples, converted);
    return converted;
}

void Converter::f64_to_s16(std::span<const double> samples, std::span<std::int16_t> into) const {
    std::ranges::transform(samples, into.begin(),
                           [](double sample) { return static_cast<std::int16_t>(quantise<16>(sample)); });
}

} // namespace castora_playback
