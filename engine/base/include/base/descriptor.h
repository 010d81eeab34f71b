#pragma once

#include <unistd.h>
#include <utility>

namespace base {

/// Owns a file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    /// A negative number makes an empty one, so a failed call's result can be handed straight in.
    explicit Descriptor(int number) : number_(number) {}
    Descriptor(Descriptor&& other) noexcept : number_(other.release()) {}
    Descriptor& operator=(Descriptor other) noexcept {
        std::swap(number_, other.number_);
        return *this;
    }
    ~Descriptor() {
        if (*this) {
            ::close(number_);
        }
    }

    explicit operator bool() const { return number_ >= 0; }
    int get() const { return number_; }
    [[nodiscard]] int release() { return std::exchange(number_, -1); }

private:
    int number_ = -1;
};

} // namespace base
