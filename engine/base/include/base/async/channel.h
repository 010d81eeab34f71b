#pragma once

#include "base/async/notifier.h"

#include <deque>
#include <memory>

namespace base {
namespace detail {

template <class T>
struct ChannelState {
    std::mutex mutex;
    std::deque<T> items;
    bool closed = false;
    Notifier changed;

    /// With the mutex held.
    bool pop_into(std::optional<T>& value) {
        if (items.empty()) {
            return false;
        }
        value.emplace(std::move(items.front()));
        items.pop_front();
        return true;
    }

    void close() {
        {
            const std::scoped_lock lock(mutex);
            closed = true;
        }
        changed.notify_all();
    }
};

} // namespace detail

/// The sending end of an unbounded channel, for any thread. The channel closes when the last copy
/// is gone. A default-constructed one belongs to no channel and counts as closed.
template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state)
        : state_(state.get(), [state](auto*) { state->close(); }) {}

    /// Never blocks. False when the receiver is gone.
    bool send(T value) const { return push(std::move(value), false); }

    /// Like `send`, but takes the place of whatever is still queued, so that a receiver that falls behind
    /// holds only the latest value.
    bool replace(T value) const { return push(std::move(value), true); }

    bool closed() const {
        if (!state_) {
            return true;
        }
        const std::scoped_lock lock(state_->mutex);
        return state_->closed;
    }

private:
    bool push(T value, bool replacing) const {
        if (!state_) {
            return false;
        }
        {
            const std::scoped_lock lock(state_->mutex);
            if (state_->closed) {
                return false;
            }
            if (replacing) {
                state_->items.clear();
            }
            state_->items.push_back(std::move(value));
        }
        state_->changed.notify_all();
        return true;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

/// The receiving end. Destroying it closes the channel and drops what is queued.
template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Receiver() {
        if (state_) {
            state_->close();
            while (try_recv()) {
            }
        }
    }

    /// The next value, or nothing once the channel is closed and drained. Cancelling loses no value.
    Task<std::optional<T>> recv() { return receive(state_); }
    /// The next value if there is one. Safe from any thread.
    std::optional<T> try_recv() {
        std::optional<T> value;
        const std::scoped_lock lock(state_->mutex);
        state_->pop_into(value);
        return value;
    }

private:
    static Task<std::optional<T>> receive(std::shared_ptr<detail::ChannelState<T>> state) {
        // Taken in the same step as it is seen, since another thread may call `try_recv`.
        std::optional<T> value;
        co_await state->changed.wait_until([&] {
            const std::scoped_lock lock(state->mutex);
            return state->pop_into(value) || state->closed;
        });
        co_return value;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
struct Channel {
    Sender<T> sender;
    Receiver<T> receiver;
};

/// `auto [sender, receiver] = make_channel<Event>();` It also serves for a single reply.
template <class T>
Channel<T> make_channel() {
    auto state = std::make_shared<detail::ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

} // namespace base
