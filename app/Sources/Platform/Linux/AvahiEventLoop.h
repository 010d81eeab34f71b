#pragma once

#include <avahi-common/watch.h>

namespace larkmoor {

/// Has Avahi's client library wait on Qt's event loop, so that its callbacks need no thread and no lock.
const AvahiPoll* avahiEventLoop();

} // namespace larkmoor
