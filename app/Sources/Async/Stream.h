#pragma once

#include "Async/EventLoop.h"

#include <memory>
#include <vector>

namespace larkmoor {

/// Keeps a handler subscribed. Once it is reset or destroyed the handler is never called again, not even
/// with values sent before, so a handler may capture the object that holds its subscription.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<const void> handler) : handler_(std::move(handler)) {}
    Subscription(Subscription&&) = default;
    Subscription& operator=(Subscription&&) = default;

    void reset() { handler_.reset(); }
    explicit operator bool() const { return handler_ != nullptr; }

private:
    std::shared_ptr<const void> handler_;
};

/// The subscribers' side of a `Broadcaster` or an `EventStream`. For the event loop's thread only.
///
/// Values arrive in the order sent, also across streams, and always on a later turn of the loop: a sender is
/// never re-entered by its subscribers. Stream and subscription may be destroyed in either order.
template <typename Value>
class Stream {
public:
    using Handler = std::function<void(const Value&)>;

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    Subscription subscribe(Handler handler) {
        const auto shared = std::make_shared<const Handler>(std::move(handler));
        forgetUnsubscribed();
        handlers_.push_back(shared);
        for (auto&& value : takeFirstValues()) {
            deliver(shared, std::move(value));
        }
        return Subscription(shared);
    }

protected:
    Stream() = default;
    ~Stream() = default;

    /// What a new subscriber receives before anything else.
    virtual std::vector<Value> takeFirstValues() = 0;

    /// Returns whether anyone is subscribed.
    bool publish(const Value& value) {
        forgetUnsubscribed();
        for (const auto& handler : handlers_) {
            deliver(handler, value);
        }
        return !handlers_.empty();
    }

private:
    static void deliver(std::weak_ptr<const Handler> handler, Value value) {
        post([handler = std::move(handler), value = std::move(value)] {
            if (const auto subscribed = handler.lock()) {
                (*subscribed)(value);
            }
        });
    }

    void forgetUnsubscribed() {
        std::erase_if(handlers_, [](const auto& handler) { return handler.expired(); });
    }

    std::vector<std::weak_ptr<const Handler>> handlers_;
};

} // namespace larkmoor
