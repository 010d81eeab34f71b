#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace castora_playback {

/// Everything the player produces has this rate and is stereo.
constexpr std::uint32_t sample_rate = 44'100;
constexpr std::size_t channel_count = 2;

/// Leaves the samples that a vector grows by as they are. A decoder writes every one of them, and zeroing them first
/// costs as much as the writing does.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };

    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}

    template <class U>
    void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(place)) U;
    }
    template <class U, class... Arguments>
    void construct(U* place, Arguments&&... arguments) {
        std::construct_at(place, std::forward<Arguments>(arguments)...);
    }
};

/// Interleaved samples. A vector that grows by `resize` holds indeterminate values until they are written.
using Samples = std::vector<double, UninitialisedAllocator<double>>;

/// Decoded audio: interleaved frames, full scale at ±1.
struct AudioPacket {
    Samples samples;

    std::size_t frames() const { return samples.size() / channel_count; }
};

constexpr std::uint64_t frames_in(std::uint32_t milliseconds) {
    return std::uint64_t{milliseconds} * sample_rate / 1000;
}

/// Rounded, so that it undoes `frames_in`.
constexpr std::uint32_t milliseconds_in(std::uint64_t frames) {
    return static_cast<std::uint32_t>((frames * 1000 + sample_rate / 2) / sample_rate);
}

} // namespace castora_playback
