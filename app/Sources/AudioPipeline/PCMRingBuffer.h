#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace larkmoor {

/// The frames between the audio channel's reader and the renderer. A full ring blocks the producer, which holds
/// the engine back through the socket; the consumer never blocks. Safe from any thread.
class PCMRingBuffer {
public:
    struct Metrics {
        std::int64_t capacityFrames = 0;
        std::int64_t bufferedFrames = 0;
        /// Reads that asked for more than there was.
        std::int64_t underrunCount = 0;
        std::int64_t producerStallCount = 0;
        /// Always 0: a full ring blocks rather than drops.
        std::int64_t droppedFrames = 0;
        std::int64_t discardedFrames = 0;
        std::int64_t framesWritten = 0;
        std::int64_t framesRead = 0;
        std::int64_t flushCount = 0;
        bool isDiscarding = false;

        double fillFraction() const {
            return capacityFrames > 0 ? static_cast<double>(bufferedFrames) / static_cast<double>(capacityFrames) : 0;
        }
        bool operator==(const Metrics&) const = default;
    };

    /// Both must be positive.
    PCMRingBuffer(std::size_t capacityFrames, std::size_t bytesPerFrame);

    std::size_t capacityFrames() const { return storage_.size() / bytesPerFrame_; }
    std::size_t bytesPerFrame() const { return bytesPerFrame_; }

    /// Stores `bytes`, waiting for room as needed. False when the ring is or gets shut down, and for bytes that
    /// are not whole frames, of which none are stored.
    bool write(std::span<const std::byte> bytes);
    /// Takes up to `maxFrames`, possibly none.
    std::vector<std::byte> read(std::size_t maxFrames);
    bool hasData() const;

    /// Replaces the handler that is told when the ring stops being empty. It runs on the producer's thread with
    /// no lock held, so it may use the ring, and a call already under way may outlast its replacement.
    void onDataAvailable(std::function<void()> handler);

    void flush();
    /// While on, writes are counted and dropped. What is buffered stays.
    void setDiscarding(bool discarding);
    /// Drops the next `frames` written, beginning with what a write waiting for room has yet to store, and returns how
    /// many were still to be dropped. A later call replaces the count, so `skip(0)` ends the skipping; reopening does
    /// too. What is buffered stays.
    std::size_t skip(std::size_t frames);
    /// Releases the producer and refuses writes. What is buffered stays readable.
    void shutdown();
    /// Empties the ring and accepts writes again.
    void reopen();

    Metrics metrics() const;

private:
    std::int64_t frames(std::size_t bytes) const { return static_cast<std::int64_t>(bytes / bytesPerFrame_); }
    /// Returns how many of the bytes fitted.
    std::size_t store(std::span<const std::byte> bytes);

    const std::size_t bytesPerFrame_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::byte> storage_;
    std::size_t head_ = 0;
    std::size_t availableBytes_ = 0;
    bool isShutDown_ = false;
    std::size_t skippedBytes_ = 0;
    Metrics metrics_;
    std::function<void()> dataAvailableHandler_;
};

} // namespace larkmoor
