#pragma once

#include <string>

namespace platform {

/// Tells the user how to let this program bind ports below 1024.
std::string low_ports_remedy();

} // namespace platform
