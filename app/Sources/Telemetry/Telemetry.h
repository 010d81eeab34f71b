#pragma once

#include "Telemetry/Reporter.h"

namespace larkmoor::Telemetry {

/// What the application knows of its own build.
struct Bundle {
    std::optional<QString> identifier;
    std::optional<QString> shortVersion;
    std::optional<QString> buildVersion;
};

/// Configures and starts the reporter, once, before anything else.
void start(Reporter& reporter, const Bundle& bundle);

/// Begins measuring the start-up and returns what ends the measurement, to be called once.
[[nodiscard]] std::function<void()> beginStartup(Reporter& reporter);

} // namespace larkmoor::Telemetry
