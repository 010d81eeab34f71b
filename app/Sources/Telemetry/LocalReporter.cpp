/*
 * Logs the release, the start-up timing and the processor time used.
 */
#include "Telemetry/LocalReporter.h"

#include "Diagnostics/Log.h"

#include <QElapsedTimer>

namespace larkmoor {

void LocalReporter::start(const ReporterOptions& options) {
    qCDebug(Log::appLifecycle, "release %s", qUtf8Printable(options.releaseName.value_or("unknown")));
    if (options.dsn) {
        // Only the host is logged, which leaves the key in the address out of the log.
        qCWarning(Log::appLifecycle, "this build has no client for %s; reports stay in the log",
                  qUtf8Printable(options.dsn->host()));
    }
}

std::function<void()> LocalReporter::startTransaction(const QString& name, const QString& operation) {
    QElapsedTimer timer;
    timer.start();
    // Copies a timer that is already running, so a second call would log a longer time.
    return [=] {
        qCDebug(Log::appLifecycle, "%s (%s) took %lld ms", qUtf8Printable(name), qUtf8Printable(operation),
                timer.elapsed());
    };
}

void LocalReporter::stopProfiler() {
    // Multiplied first to keep the milliseconds: at 1000000 ticks a second, 250000 ticks give 250,
    // where dividing first would give 0.
    qCDebug(Log::appLifecycle, "profiled %ld ms of processor time",
            (std::clock() - profilerStart_) * 1000 / CLOCKS_PER_SEC);
}

} // namespace larkmoor
