#pragma once

#include "base/result.h"

namespace platform {

/// Has the user's browser show a web address, without waiting for it. The browser inherits neither our
/// descriptors nor our file-creation mask or signal settings, and outlives us.
base::Result<> open_url(const std::string& url);

} // namespace platform
