#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace larkmoor {

struct ReporterOptions {
    /// Without one, nothing may leave this computer.
    std::optional<QUrl> dsn;
    bool debug = false;
    QString environment = "production";
    bool crashHandler = true;
    bool sendDefaultPersonalData = true;
    double tracesSampleRate = 1;
    std::optional<QString> releaseName;
    std::optional<QString> distribution;

    // What the user plays, and where, stays out of the reports.
    bool networkTracking = false;
    bool networkBreadcrumbs = false;
    bool captureFailedRequests = false;
    QStringList tracePropagationTargets;
    bool fileIOTracing = false;
    bool automaticBreadcrumbs = false;
    bool automaticSessionTracking = false;
    int maxBreadcrumbs = 0;
    bool sendLogs = false;

    /// The profiler runs only between `startProfiler` and `stopProfiler`.
    bool manualProfiling = true;
    double profilingSessionSampleRate = 1;
};

/// A client for crash and performance reports. For the event loop's thread.
class Reporter {
public:
    virtual ~Reporter() = default;

    virtual void start(const ReporterOptions& options) = 0;
    /// Returns what finishes the transaction.
    virtual std::function<void()> startTransaction(const QString& name, const QString& operation) = 0;
    virtual void startProfiler() = 0;
    virtual void stopProfiler() = 0;
};

} // namespace larkmoor
