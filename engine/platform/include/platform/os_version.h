#pragma once

#include <optional>
#include <string>

namespace platform {

/// The version of the installed system, such as "12"; nothing when it does not say.
std::optional<std::string> os_version();

} // namespace platform
