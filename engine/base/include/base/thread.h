#pragma once

#include "base/result.h"

#include <functional>
#include <thread>

namespace base {

/// Starts a thread that shows under `name`, cut to the system's limit, in debuggers and process lists.
Result<std::jthread> start_thread(std::string name, std::move_only_function<void()> body);

} // namespace base
