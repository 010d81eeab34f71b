/*
 * Builds the engine link for the helper program beside the application and words the errors that
 * can come of starting it. The returned factory finds the binary, prepares its location, sets the
 * logging and then creates a supervisor, stopping at the first step that fails.
 */
#include "AppCore/EngineFactory.h"

#include "Corvane/CastoraSupervisor.h"
#include "Diagnostics/Log.h"

#include <QCoreApplication>

namespace larkmoor {

QString StartupError::description(const SystemCauses& causes) const {
    // The cases are told apart by type: the last lambda takes those that can describe themselves
    // without the system's causes.
    return match([&](HelperNotFound) { return causes.engineMissing; },
                 [&](const CorvaneError& error) { return error.description(causes); },
                 [](const auto& error) { return error.description(); });
}

EngineFactory bundledHelperEngine(Scheduler& scheduler) {
    // Keeps a reference to the scheduler, which must therefore outlive the factory and the engines
    // it makes.
    return [&scheduler](const QString& deviceName, const QString& credentialFolder,
                        bool verbose) -> EngineFactory::result_type {
        const auto binary = HelperLocation::locateBinary(QCoreApplication::applicationDirPath());
        if (!binary) {
            return std::unexpected(StartupError::HelperNotFound{});
        }
        const auto location = HelperLocation::prepare(*binary);
        if (!location) {
            return std::unexpected(location.error());
        }
        // The engine's ordinary lines are passed on at debug level, which is hidden unless asked for.
        QLoggingCategory::setFilterRules(verbose ? QString(Log::helperLifecycle().categoryName()) + ".debug=true" : "");
        // The supervisor is returned unstarted; AppCoordinator subscribes to its events before it
        // calls start().
        return std::make_unique<CastoraSupervisor>(CastoraSupervisor::Options{.location = *location,
                                                                              .cacheDirectory = credentialFolder,
                                                                              .deviceName = deviceName,
                                                                              .verboseLogging = verbose},
                                                   scheduler);
    };
}

} // namespace larkmoor
