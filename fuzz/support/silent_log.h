#pragma once

#include "base/log.h"

namespace fuzz {

/// Has the engine format every record, since records quote outside bytes, and write none.
inline void log_silently() {
    base::configure_logging(base::LogFilter("trace"), false, [](std::string_view) {});
}

} // namespace fuzz
