#pragma once

#include "Async/Completion.h"
#include "Async/EventStream.h"
#include "Async/TaskScope.h"
#include "Contracts/Corvane.h"
#include "Corvane/HelperLocation.h"
#include "Domain/RestartBudget.h"

namespace larkmoor {

class ControlChannel;
class EngineProcess;
struct ControlCommand;
struct ControlEvent;

struct SupervisorRunStateCases {
    struct Idle {};
    struct Launching {};
    struct Running {};
    /// The engine died, and a relaunch is due.
    struct Restarting {
        int attempt;
        bool operator==(const Restarting&) const = default;
    };
    /// The program is missing, it speaks another protocol, or the budget is spent.
    struct Failed {
        CorvaneError error;
        bool operator==(const Failed&) const = default;
    };
    struct Stopped {};

    template <typename Self>
    using Base = OneOf<Self, Idle, Launching, Running, Restarting, Failed, Stopped>;
};

/// Runs the engine as a child process, and relaunches it when it dies for as long as the budget lasts.
class CastoraSupervisor final : public Corvane {
public:
    struct RunState : SupervisorRunStateCases, SupervisorRunStateCases::Base<RunState> {
        using OneOf::OneOf;
    };

    struct Options {
        HelperLocation location;
        /// Without one the engine serves the control channel only.
        std::optional<QString> cacheDirectory;
        QString deviceName;
        bool verboseLogging = false;
        RestartBudget restartBudget{5, 60s, RestartBudget::exponentialBackoff};
    };

    CastoraSupervisor(Options options, Scheduler& scheduler);
    ~CastoraSupervisor() override;

    const RunState& runState() const { return runState_; }
    Stream<CorvaneEvent>& events() override { return events_; }
    QString audioSocketPath() const override { return options_.location.audioSocketPath; }

    /// Does nothing unless idle or stopped.
    Task<Outcome> start() override;
    Task<> stop() override;
    /// Replaces the engine, whatever the state, with a fresh budget.
    Task<Outcome> restart();

    Outcome play() override;
    Outcome pause() override;
    Outcome next() override;
    Outcome previous() override;
    Outcome seek(Duration position) override;
    Outcome setVolume(float volume) override;
    Outcome setShuffle(bool enabled) override;
    Outcome setRepeat(bool enabled) override;
    Outcome setReceiverVolume(float volume) override;
    Outcome selectOutput(const OutputRoute& route, bool hold) override;
    Outcome releaseOutput() override;
    Outcome beginPairing(const AirPlayReceiver& receiver) override;
    Outcome submitPairingCode(const PairingCode& code) override;
    Outcome cancelPairing() override;
    Outcome signIn() override;
    Outcome signOut() override;
    Outcome checkConnection() override;

private:
    static constexpr std::size_t eventBacklog = 256;

    static Outcome unavailable() { return std::unexpected(CorvaneError::ControlChannelUnavailable{}); }

    Task<Outcome> launchAfresh();
    Task<Outcome> launch();
    /// Only to the engine that was just started.
    bool connectControlChannel(const EngineProcess& engine);
    void forward(const ControlEvent& event);
    void channelEnded();
    void endForLostChannel();
    void closeControlChannel();
    Task<> watch(std::shared_ptr<EngineProcess> engine);
    void handleTermination(int status);
    Task<> relaunch();
    /// Asks the engine to end, and kills it if it has not after a while.
    Task<> dismiss(std::shared_ptr<EngineProcess> engine);
    /// Ends an engine that speaks another protocol, and launches no other: they all would.
    void abandon(const CorvaneError& error);
    Task<> teardown();
    void fail(CorvaneError error);
    Outcome send(const ControlCommand& command);

    Options options_;
    Scheduler& scheduler_;
    RunState runState_;
    EventStream<CorvaneEvent> events_{eventBacklog};

    /// The engine that should be running. The exit of any other is expected.
    std::shared_ptr<EngineProcess> engine_;
    /// An engine that has been asked to end, which the next launch waits for.
    std::shared_ptr<EngineProcess> departing_;
    /// The engine was ended because its channel closed.
    bool lostChannel_ = false;
    /// Counts starts and stops, so that a start that had to wait can tell whether it is still wanted.
    int requestCount_ = 0;

    std::unique_ptr<ControlChannel> channel_;
    /// Whether the engine said that it is ready, before its channel closed.
    std::shared_ptr<Completion<bool>> greeting_;
    Subscription channelEvents_;
    Subscription channelEnd_;
    Timer backoff_;
    TaskScope scope_;
};

} // namespace larkmoor
