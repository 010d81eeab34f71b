#pragma once

#include "base/result.h"

#include <sys/types.h>

namespace platform {

/// The user whose socket is at the other end of a TCP connection within this computer, as the kernel tells it.
/// Told only while that socket is still connected, since one that its program has closed may have lost its owner.
base::Result<uid_t> local_peer_owner(int connection);

} // namespace platform
