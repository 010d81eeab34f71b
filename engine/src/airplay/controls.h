#pragma once

#include "base/blocking_queue.h"
#include "base/bytes.h"

#include <atomic>

// What the producer of audio shares with an AirPlay stream.
namespace corvane::airplay {

/// Audio is always 44,100 Hz stereo with signed 16-bit little-endian samples.
constexpr std::uint32_t sample_rate = 44'100;
constexpr std::size_t frame_bytes = 4;
constexpr std::uint32_t packet_frames = 352;
constexpr std::size_t packet_bytes = packet_frames * frame_bytes;

/// `packet_bytes` of PCM, tagged with the generation that was current when it was cut.
struct PcmChunk {
    std::uint64_t generation;
    base::Bytes pcm;
};

/// Holds the producer back: `push` blocks while the queue is full, and fails once the stream has ended.
using PcmQueue = base::BlockingQueue<PcmChunk>;
constexpr std::size_t pcm_queue_capacity = 32;

/// Steers a stream from any thread.
struct Controls {
    /// Asks for a flush: all audio so far is dropped, from the queue and from the receivers. Chunks cut from
    /// now on play, even those pushed before the stream notices.
    void discontinuity() { ++generation; }

    std::atomic<std::uint64_t> generation = 0;
    /// The producer adds one after each chunk it has pushed.
    std::atomic<std::uint64_t> queued = 0;
    /// While either is set, audio is sent ahead but not played.
    std::atomic<bool> hold = false;
    std::atomic<bool> paused = false;
    /// Audio keeps its timing but goes out as silence.
    std::atomic<bool> muted = false;
    /// No more audio is coming, so running dry is neither filled with silence nor a reason to restart.
    std::atomic<bool> draining = false;
};

/// What a session has done so far.
struct AirPlayStats {
    std::atomic<std::uint64_t> packets = 0;
    /// Silent packets sent because no audio came in time.
    std::atomic<std::uint64_t> underruns = 0;
    /// Chunks dropped as stale.
    std::atomic<std::uint64_t> flushed = 0;
    std::atomic<std::uint64_t> anchors = 0;
    std::atomic<std::uint64_t> pauses = 0;
    std::atomic<std::uint64_t> flushes = 0;
    std::atomic<std::uint64_t> restarts = 0;
    std::atomic<std::uint64_t> refused = 0;
    std::atomic<std::uint64_t> keepalive = 0;
    std::atomic<std::uint64_t> events = 0;
    /// The stream has ended, or a receiver no longer answers.
    std::atomic<bool> stopped = false;
    /// It ended as the receiver that the others keep to would not start playing.
    std::atomic<bool> leader_refused = false;
};

} // namespace corvane::airplay
