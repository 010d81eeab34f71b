#pragma once

#include <optional>
#include <sys/types.h>

namespace corvane {

/// Ends this process, at once and with status 0, when the one that started it ends.
/// False when that has already happened: our parent is then no longer `launcher`, when that is known.
[[nodiscard]] bool exit_with_parent(std::optional<pid_t> launcher);

} // namespace corvane
