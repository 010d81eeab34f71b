/*
 * Gives a test a supervisor whose log, events, time and run directory it controls. A test adjusts
 * the options first, then calls supervise(), then starts the supervisor; engines are tracked by
 * the pids found in the log.
 */
#pragma once

#include "Corvane/CastoraSupervisor.h"
#include "Support/DrivenClock.h"
#include "Support/LogCapture.h"
#include "Support/Waiting.h"

#include <QTemporaryDir>

#include <csignal>

namespace larkmoor {

/// A supervisor on a driven clock, with a run directory of its own.
struct SupervisorFixture : testing::Test {
    using RunState = CastoraSupervisor::RunState;

    const Corvane::Outcome unavailable = std::unexpected(CorvaneError::ControlChannelUnavailable{});

    LogCapture log;
    QTemporaryDir folder;
    DrivenClock clock;
    CastoraSupervisor::Options options{.location = HelperLocation::prepare({}, folder.path()).value()};
    std::optional<CastoraSupervisor> supervisor;
    std::optional<Recorder<CorvaneEvent>> events;

    void supervise(const QString& binary) {
        options.location.binary = binary;
        // The recorder is attached before the caller can start anything, so early events are not
        // missed.
        events.emplace(supervisor.emplace(options, clock).events());
    }

    void TearDown() override {
        // Destroyed first, while the clock and the log capture still exist; after that no engine
        // may be left.
        supervisor.reset();
        EXPECT_TRUE(waitUntil([this] { return livingEngines() == 0; }));
        settle();
        if (HasFailure()) {
            std::cerr << log.lines().join('\n').toStdString() << '\n';
        }
    }

    std::vector<pid_t> launchedEngines() const {
        std::vector<pid_t> engines;
        for (const QString& line : log.lines().filter("helper launched (pid ")) {
            // From "helper launched (pid 4321)" the last word is "4321)", and without its final
            // character the pid.
            engines.push_back(line.section(' ', -1).chopped(1).toInt());
        }
        return engines;
    }

    /// Those not yet reaped count too.
    std::ptrdiff_t livingEngines() const {
        // Signal 0 delivers nothing and only tests whether the pid exists.
        return std::ranges::count_if(launchedEngines(), [](pid_t engine) { return ::kill(engine, 0) == 0; });
    }

    static CorvaneEvent failure(CorvaneError error) { return CorvaneEvent::EngineFailed{error}; }
};

} // namespace larkmoor
