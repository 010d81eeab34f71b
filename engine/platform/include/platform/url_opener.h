#pragma once

#include "base/result.h"

#include <string>

namespace platform {

/// Has the user's browser show a web address, without waiting for it. The browser inherits neither our
/// descriptors nor our file-creation mask or signal settings, and outlives us.
///
/// Every user of the computer can read the command lines of the opener and the browser, so the address must tell
/// them nothing that they may not know.
base::Result<> open_url(const std::string& url);

} // namespace platform
