/*
 * Turns the build's settings into reporter options, and brackets the start-up with one transaction
 * and one profiler run.
 */
#include "Telemetry/Telemetry.h"

namespace larkmoor::Telemetry {

void start(Reporter& reporter, const Bundle& bundle) {
    ReporterOptions options;
    if (const QString endpoint = LARKMOOR_TELEMETRY_ENDPOINT; !endpoint.isEmpty()) {
        options.dsn = QUrl("https://" LARKMOOR_TELEMETRY_KEY "@" + endpoint);
    }
    if (bundle.identifier && bundle.shortVersion && bundle.buildVersion) {
        options.releaseName = QString("%1@%2+%3").arg(*bundle.identifier, *bundle.shortVersion, *bundle.buildVersion);
        options.distribution = bundle.buildVersion;
    }
    reporter.start(options);
}

std::function<void()> beginStartup(Reporter& reporter) {
    auto finishTransaction = reporter.startTransaction("Larkmoor startup", "app.start");
    reporter.startProfiler();
    // Holds the reporter by reference, so the reporter must outlive the returned function.
    return [&reporter, finishTransaction = std::move(finishTransaction)] {
        finishTransaction();
        reporter.stopProfiler();
    };
}

} // namespace larkmoor::Telemetry
