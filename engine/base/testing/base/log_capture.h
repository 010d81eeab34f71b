#pragma once

#include "base/log.h"

#include <mutex>

namespace base {

/// Collects every log record while it exists.
class LogCapture {
public:
    LogCapture() {
        configure_logging(LogFilter("trace"), false, [this](std::string_view record) {
            const std::scoped_lock lock(mutex_);
            text_ += record;
        });
    }
    LogCapture(const LogCapture&) = delete;
    ~LogCapture() { configure_logging(LogFilter(""), false); }

    std::string text() const {
        const std::scoped_lock lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

} // namespace base
