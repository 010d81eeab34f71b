#pragma once

namespace corvane {

/// Ends this process, at once and with status 0, when the one that started it ends.
/// False when that has already happened.
[[nodiscard]] bool exit_with_parent();

} // namespace corvane
