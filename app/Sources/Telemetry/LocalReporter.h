#pragma once

#include "Telemetry/Reporter.h"

#include <ctime>

namespace larkmoor {

/// Reports to the application's debug log, and sends nothing anywhere.
class LocalReporter final : public Reporter {
public:
    void start(const ReporterOptions& options) override;
    std::function<void()> startTransaction(const QString& name, const QString& operation) override;
    void startProfiler() override { profilerStart_ = std::clock(); }
    void stopProfiler() override;

private:
    std::clock_t profilerStart_ = 0;
};

} // namespace larkmoor
