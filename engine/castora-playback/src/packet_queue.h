#pragma once

#include "base/result.h"
#include "castora_playback/audio_packet.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace castora_playback {

/// Carries one track's packets from its decoder to the output, and knows how far the output has come.
class PacketQueue {
public:
    /// Audio, the empty packet that ends the track, or why the track broke off.
    using Item = base::Result<AudioPacket>;

    static bool is_last(const Item& item) { return !item || item->samples.empty(); }

    explicit PacketQueue(std::uint64_t start_frame) : position_(start_frame) {}

    /// Blocks while the queue is full, unless `stop` is requested.
    void push(Item item, const std::stop_token& stop);
    /// Blocks while the queue is empty. The last item stays and is given again.
    /// Once `stop` is requested it gives nothing, so that `position` is final.
    std::optional<Item> pop(const std::stop_token& stop);

    /// The frame after the last that was taken.
    std::uint64_t position() const;

private:
    static constexpr std::size_t capacity = 16;
    /// Waking a thread costs a good part of what decoding a packet does, so both sides work in bursts: a full queue
    /// is refilled once it is half empty, and an output that has run dry goes on once it has this many packets
    /// or after `dry_look`.
    static constexpr std::size_t burst = 8;
    /// How long a dry output waits for a burst before it takes what there is: little beside what any output holds.
    static constexpr std::chrono::milliseconds dry_look{20};

    mutable std::mutex mutex_;
    std::condition_variable_any has_room_;
    std::condition_variable_any has_item_;
    std::deque<Item> items_;
    std::uint64_t position_;
};

} // namespace castora_playback
