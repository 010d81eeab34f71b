#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>

namespace base {

/// A queue between threads that may block. Tasks use a channel instead.
template <class T>
class BlockingQueue {
public:
    explicit BlockingQueue(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}

    /// Blocks while the queue is full. False once it is closed.
    bool push(T value) {
        std::unique_lock lock(mutex_);
        has_room_.wait(lock, [this] { return closed_ || items_.size() < capacity_; });
        if (closed_) {
            return false;
        }
        items_.push_back(std::move(value));
        has_item_.notify_one();
        return true;
    }

    enum class Push { Done, Full, Closed };

    /// Like `push`, but gives up after `limit`. `value` is moved from only when it is `Done`.
    Push push_for(T& value, std::chrono::nanoseconds limit) {
        std::unique_lock lock(mutex_);
        if (!has_room_.wait_for(lock, limit, [this] { return closed_ || items_.size() < capacity_; })) {
            return Push::Full;
        }
        if (closed_) {
            return Push::Closed;
        }
        items_.push_back(std::move(value));
        has_item_.notify_one();
        return Push::Done;
    }

    /// Blocks while the queue is empty. Nothing once it is closed and drained.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        has_item_.wait(lock, [this] { return closed_ || !items_.empty(); });
        return take();
    }

    /// Like `pop`, but also gives nothing after `limit`.
    std::optional<T> pop_for(std::chrono::nanoseconds limit) {
        std::unique_lock lock(mutex_);
        has_item_.wait_for(lock, limit, [this] { return closed_ || !items_.empty(); });
        return take();
    }

    std::optional<T> try_pop() {
        const std::scoped_lock lock(mutex_);
        return take();
    }

    /// Wakes everyone who waits. What is queued can still be taken.
    void close() {
        const std::scoped_lock lock(mutex_);
        closed_ = true;
        has_room_.notify_all();
        has_item_.notify_all();
    }

    bool closed() const {
        const std::scoped_lock lock(mutex_);
        return closed_;
    }

private:
    std::optional<T> take() {
        if (items_.empty()) {
            return std::nullopt;
        }
        std::optional<T> value(std::move(items_.front()));
        items_.pop_front();
        has_room_.notify_one();
        return value;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable has_room_;
    std::condition_variable has_item_;
    std::deque<T> items_;
    bool closed_ = false;
};

} // namespace base
