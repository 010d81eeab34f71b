#pragma once

#include "base/async/runtime.h"
#include "castora_core/session.h"
#include "playhead.h"

namespace castora_connect {

/// The service's time, which is the one that all devices of an account share.
inline Timestamp service_time(const castora_core::Session& session) {
    // The difference is known in whole seconds only, so one of a single second is as likely to be rounding.
    const std::int64_t delta = session.time_delta();
    const auto now = base::wall_now() + std::chrono::seconds(delta < -1 || delta > 1 ? delta : 0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

} // namespace castora_connect
