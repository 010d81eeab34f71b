/*
 * Keeps PCM bytes in a circular store that one mutex guards, with a single condition variable for
 * whatever may let a blocked write go on. A write copies in as much as fits, then sleeps until a
 * read, a flush or a change of mode wakes it to test everything afresh. The read position and the
 * byte count are the whole state of the ring, and the write position is derived from them.
 */
#include "AudioPipeline/PCMRingBuffer.h"

#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace larkmoor {

PCMRingBuffer::PCMRingBuffer(std::size_t capacityFrames, std::size_t bytesPerFrame)
    : bytesPerFrame_(bytesPerFrame), storage_(capacityFrames * bytesPerFrame) {
    Q_ASSERT(!storage_.empty());
}

bool PCMRingBuffer::write(std::span<const std::byte> bytes) {
    // Since only whole frames enter, and capacity and skip counts are whole frames too, every
    // partial copy, skip and read also ends on a frame boundary.
    if (bytes.size() % bytesPerFrame_ != 0) {
        return false;
    }
    std::unique_lock lock(mutex_);
    while (!bytes.empty()) {
        // Tested again after every wait and handler call, so a write can fail after storing part
        // of its bytes, which stay buffered.
        if (isShutDown_) {
            return false;
        }
        // Comes before the skip, so discarded frames do not use up the skip count. Only the part
        // not yet stored is counted.
        if (metrics_.isDiscarding) {
            metrics_.discardedFrames += frames(bytes.size());
            break;
        }
        // Comes before the test for room, so that a full ring does not hold up bytes that will be
        // dropped anyway.
        if (skippedBytes_ > 0) {
            const std::size_t count = std::min(bytes.size(), skippedBytes_);
            skippedBytes_ -= count;
            bytes = bytes.subspan(count);
            continue;
        }
        if (availableBytes_ == storage_.size()) {
            // Counts waits, not writes: waking to a ring that is still full adds another.
            ++metrics_.producerStallCount;
            changed_.wait(lock);
            continue;
        }
        // The consumer hears of each piece at once: the rest may only fit after it has made room.
        const auto handler = availableBytes_ == 0 ? dataAvailableHandler_ : nullptr;
        bytes = bytes.subspan(store(bytes));
        // The handler may call `read`, which takes the same non-recursive mutex and would deadlock
        // if it were still held here.
        if (handler) {
            lock.unlock();
            handler();
            lock.lock();
        }
    }
    return true;
}

std::size_t PCMRingBuffer::store(std::span<const std::byte> bytes) {
    const std::size_t count = std::min(bytes.size(), storage_.size() - availableBytes_);
    // With 8 bytes of storage, head 6 and 1 byte buffered, the tail is 7: of 3 new bytes, 1 goes
    // at the end and 2 at the start.
    const std::size_t tail = (head_ + availableBytes_) % storage_.size();
    const std::size_t beforeWrap = std::min(count, storage_.size() - tail);
    std::copy_n(bytes.data(), beforeWrap, storage_.data() + tail);
    std::copy_n(bytes.data() + beforeWrap, count - beforeWrap, storage_.data());
    availableBytes_ += count;
    metrics_.framesWritten += frames(count);
    return count;
}

std::vector<std::byte> PCMRingBuffer::read(std::size_t maxFrames) {
    const std::lock_guard lock(mutex_);
    const std::size_t bufferedFrames = availableBytes_ / bytesPerFrame_;
    if (bufferedFrames < maxFrames) {
        ++metrics_.underrunCount;
    }
    std::vector<std::byte> bytes(std::min(bufferedFrames, maxFrames) * bytesPerFrame_);
    const std::size_t beforeWrap = std::min(bytes.size(), storage_.size() - head_);
    std::copy_n(storage_.data() + head_, beforeWrap, bytes.data());
    std::copy_n(storage_.data(), bytes.size() - beforeWrap, bytes.data() + beforeWrap);
    head_ = (head_ + bytes.size()) % storage_.size();
    availableBytes_ -= bytes.size();
    metrics_.framesRead += frames(bytes.size());
    changed_.notify_all();
    return bytes;
}

bool PCMRingBuffer::hasData() const {
    const std::lock_guard lock(mutex_);
    return availableBytes_ > 0;
}

void PCMRingBuffer::onDataAvailable(std::function<void()> handler) {
    const std::lock_guard lock(mutex_);
    dataAvailableHandler_ = std::move(handler);
}

void PCMRingBuffer::flush() {
    const std::lock_guard lock(mutex_);
    ++metrics_.flushCount;
    // A pending skip and the discarding mode survive a flush; `reopen` clears the skip as well.
    head_ = availableBytes_ = 0;
    changed_.notify_all();
}

void PCMRingBuffer::setDiscarding(bool discarding) {
    const std::lock_guard lock(mutex_);
    metrics_.isDiscarding = discarding;
    changed_.notify_all();
}

std::size_t PCMRingBuffer::skip(std::size_t frames) {
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
    return std::exchange(skippedBytes_, frames * bytesPerFrame_) / bytesPerFrame_;
}

void PCMRingBuffer::shutdown() {
    const std::lock_guard lock(mutex_);
    isShutDown_ = true;
    changed_.notify_all();
}

void PCMRingBuffer::reopen() {
    const std::lock_guard lock(mutex_);
    isShutDown_ = false;
    head_ = availableBytes_ = skippedBytes_ = 0;
    changed_.notify_all();
}

PCMRingBuffer::Metrics PCMRingBuffer::metrics() const {
    const std::lock_guard lock(mutex_);
    Metrics metrics = metrics_;
    // These two are filled in on the copy alone; `metrics_` never holds them.
    metrics.capacityFrames = frames(storage_.size());
    metrics.bufferedFrames = frames(availableBytes_);
    return metrics;
}

} // namespace larkmoor
