#pragma once

#include <functional>

namespace larkmoor {

/// Runs `work` on a later turn of the event loop, in the order posted. Call it on the loop's thread;
/// other threads use a `Mailbox`.
void post(std::function<void()> work);

} // namespace larkmoor
