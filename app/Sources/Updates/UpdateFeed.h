#pragma once

#include "Async/Task.h"

#include <QString>

#include <functional>
#include <optional>

namespace larkmoor {

/// Asks for the version of the latest release. None when there is no usable answer. An empty function is no feed.
using UpdateFeed = std::function<Task<std::optional<QString>>()>;

/// Reads {"version": "1.4"} from an https address. Any other kind of address never has an answer.
UpdateFeed httpsUpdateFeed(const QString& address);

/// The feed at the https address this build was configured with, or no feed when it was configured without one.
UpdateFeed configuredUpdateFeed();

} // namespace larkmoor
