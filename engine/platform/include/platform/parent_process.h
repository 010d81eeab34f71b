#pragma once

#include "base/result.h"

#include <sys/types.h>

namespace platform {

enum class ParentExit {
    /// It was gone before the wait began.
    Early,
    Observed,
};

/// Blocks until `parent`, the process that started this one, has ended: the whole process, not
/// merely the thread that did the starting.
base::Result<ParentExit> wait_for_parent_exit(pid_t parent);

} // namespace platform
