#pragma once

#include "Async/Stream.h"

namespace larkmoor {

/// A current value. A subscriber receives it first, then every later one.
template <typename Value>
class Broadcaster final : public Stream<Value> {
public:
    explicit Broadcaster(Value initial = {}) : value_(std::move(initial)) {}

    const Value& current() const { return value_; }

    void send(Value value) {
        value_ = std::move(value);
        this->publish(value_);
    }

private:
    std::vector<Value> takeFirstValues() override { return {value_}; }

    Value value_;
};

} // namespace larkmoor
