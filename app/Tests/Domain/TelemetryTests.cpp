/*
 * Checks what Telemetry asks of a Reporter, and in which order, with a reporter that only records
 * the options and steps it is given.
 */
#include "Support/Printing.h"
#include "Telemetry/Telemetry.h"

namespace larkmoor {

namespace {

struct RecordingReporter : Reporter {
    ReporterOptions options;
    QStringList steps;

    void start(const ReporterOptions& given) override { options = given; }
    std::function<void()> startTransaction(const QString& name, const QString& operation) override {
        steps << name << operation;
        // The closure holds a bare this, so the reporter has to outlive the finisher.
        return [this] { steps << "finished"; };
    }
    void startProfiler() override { steps << "profiling"; }
    void stopProfiler() override { steps << "profiled"; }
};

TEST(Telemetry, NamesTheReleaseOnlyWhenTheBuildIsFullyKnown) {
    RecordingReporter reporter;
    Telemetry::start(reporter, {"dev.larkmoor.bridge", "1.4", "27"});
    EXPECT_EQ(reporter.options.releaseName, "dev.larkmoor.bridge@1.4+27");
    EXPECT_EQ(reporter.options.distribution, "27");
    // Only the version between identifier and build is missing, yet the distribution is dropped
    // too, although the build is known.
    Telemetry::start(reporter, {.identifier = "dev.larkmoor.bridge", .buildVersion = "27"});
    EXPECT_FALSE(reporter.options.releaseName);
    EXPECT_FALSE(reporter.options.distribution);
}

TEST(Telemetry, MeasuresTheStartupUntilItsFinisherRuns) {
    RecordingReporter reporter;
    const auto finish = Telemetry::beginStartup(reporter);
    EXPECT_EQ(reporter.steps.join(", "), "Larkmoor startup, app.start, profiling");
    finish();
    // Skips the three opening steps. The transaction finishes before the profiler stops.
    EXPECT_EQ(reporter.steps.sliced(3).join(", "), "finished, profiled");
}

} // namespace

} // namespace larkmoor
