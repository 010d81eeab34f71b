#pragma once

#include "Async/Scheduler.h"
#include "Contracts/Corvane.h"
#include "Corvane/HelperLocation.h"

namespace larkmoor {

struct StartupErrorCases {
    struct HelperNotFound {};

    template <typename Self>
    using Base = OneOf<Self, HelperNotFound, CredentialStoreError, HelperLocation::LocationError, CorvaneError>;
};

/// Why starting, signing in or signing out failed.
struct StartupError : StartupErrorCases, StartupErrorCases::Base<StartupError> {
    using OneOf::OneOf;
    QString description(const SystemCauses& causes) const;
};

/// Makes an engine link that is not started yet.
using EngineFactory = std::function<std::expected<std::unique_ptr<Corvane>, StartupError>(
    const QString& deviceName, const QString& credentialFolder, bool verbose)>;

/// Supervises the engine that lies beside the application.
EngineFactory bundledHelperEngine(Scheduler& scheduler);

} // namespace larkmoor
