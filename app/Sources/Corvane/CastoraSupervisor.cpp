#include "Corvane/CastoraSupervisor.h"

#include "Corvane/EngineProcess.h"
#include "Corvane/EventForwarding.h"
#include "Diagnostics/Log.h"
#include "IPCClient/ControlChannel.h"

#include <QCoreApplication>

#include <csignal>

namespace larkmoor {

namespace {

constexpr Duration connectLimit = 5s;
constexpr Duration connectInterval = 50ms;
/// From the connection on. The engine greets in milliseconds.
constexpr Duration greetingLimit = 5s;
constexpr Duration exitLimit = 2s;

QStringList arguments(const CastoraSupervisor::Options& options) {
    QStringList arguments{"serve", "--control-socket", options.location.controlSocketPath, "--exit-with-parent"};
    // Were we to end before the engine arms its watch, its parent would be some subreaper: our id tells them apart.
    arguments << "--parent-pid" << QString::number(QCoreApplication::applicationPid());
    if (options.cacheDirectory) {
        arguments << "--audio-socket" << options.location.audioSocketPath << "--cache-dir" << *options.cacheDirectory;
        // On its own, a name that begins with a dash would be taken for an option.
        if (options.deviceName.startsWith(u'-')) {
            arguments << "--device-name=" + options.deviceName;
        } else {
            arguments << "--device-name" << options.deviceName;
        }
    }
    return arguments;
}

QProcessEnvironment environment(bool verboseLogging) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVANE_LOG", verboseLogging ? "debug" : "info");
    return environment;
}

} // namespace

CastoraSupervisor::CastoraSupervisor(Options options, Scheduler& scheduler)
    : options_(std::move(options)), scheduler_(scheduler), scope_(scheduler) {}

CastoraSupervisor::~CastoraSupervisor() = default;

Task<Corvane::Outcome> CastoraSupervisor::start() {
    if (!runState_.is<RunState::Idle, RunState::Stopped>()) {
        co_return Outcome();
    }
    co_return co_await launchAfresh();
}

Task<> CastoraSupervisor::stop() {
    ++requestCount_;
    runState_ = RunState::Stopped{};
    co_await teardown();
    qCInfo(Log::helperLifecycle, "helper stopped by request");
}

Task<Corvane::Outcome> CastoraSupervisor::restart() {
    qCInfo(Log::helperLifecycle, "manual helper restart requested");
    return launchAfresh();
}

Task<Corvane::Outcome> CastoraSupervisor::launchAfresh() {
    const int request = ++requestCount_;
    runState_ = RunState::Launching{};
    co_await teardown();
    if (request != requestCount_) {
        co_return unavailable();
    }
    options_.restartBudget.reset();
    co_return co_await launch();
}

Task<Corvane::Outcome> CastoraSupervisor::launch() {
    runState_ = RunState::Launching{};
    lostChannel_ = false;
    // A cleaner of /tmp may have taken the run directory away since the last start. Without it the engine fails
    // and tells why.
    if (auto renewed = options_.location.renewed()) {
        options_.location = *std::move(renewed);
    } else {
        qCCritical(Log::helperLifecycle, "%s", qUtf8Printable(renewed.error().description()));
    }
    engine_ =
        EngineProcess::launch(options_.location.binary, arguments(options_), environment(options_.verboseLogging));
    if (!engine_) {
        qCCritical(Log::helperLifecycle, "helper failed to launch");
        fail(CorvaneError::HelperMissing{});
        co_return std::unexpected(CorvaneError::HelperMissing{});
    }
    const auto engine = engine_;
    qCInfo(Log::helperLifecycle, "helper launched (pid %lld)", engine->processID());
    watch(engine);

    const Instant deadline = scheduler_.now() + connectLimit;
    while (!connectControlChannel(*engine)) {
        const bool exited = (co_await scope_.wait(engine->exitStatus(), connectInterval)).has_value();
        if (exited || engine != engine_) {
            co_return unavailable();
        }
        if (scheduler_.now() >= deadline) {
            qCCritical(Log::helperLifecycle, "helper launched but control channel did not connect");
            // Its exit then counts as unexpected, which brings the relaunch.
            dismiss(engine);
            co_return unavailable();
        }
    }
    // A listener's queue completes a connection that nobody accepts: only the greeting shows that the engine serves.
    const auto greeting = greeting_;
    const auto greeted = co_await scope_.wait(greeting->wait(), greetingLimit);
    if (engine != engine_) {
        co_return unavailable();
    }
    if (!greeted.value_or(false)) {
        qCCritical(Log::helperLifecycle, "helper connected but never said it was ready");
        closeControlChannel();
        dismiss(engine);
        co_return unavailable();
    }
    // It greeted, and then its channel closed, maybe in the same read.
    if (!channel_) {
        endForLostChannel();
        co_return unavailable();
    }
    runState_ = RunState::Running{};
    co_return Outcome();
}

bool CastoraSupervisor::connectControlChannel(const EngineProcess& engine) {
    auto channel = std::make_unique<ControlChannel>();
    if (!channel->connect(options_.location.controlSocketPath)) {
        return false;
    }
    // An engine of an earlier launch may still hold the socket, until ours replaces it. A listener in this very
    // process is no stranger.
    if (const auto listener = channel->listenerProcessID();
        listener != engine.processID() && listener != QCoreApplication::applicationPid()) {
        qCInfo(Log::helperLifecycle, "the control socket belongs to another process (pid %lld)", listener.value_or(0));
        channel->disconnect();
        return false;
    }
    channel_ = std::move(channel);
    greeting_ = std::make_shared<Completion<bool>>();
    channelEvents_ = channel_->events().subscribe([this](const ControlEvent& event) { forward(event); });
    channelEnd_ = channel_->ended().subscribe([this](const ControlChannel::State&) { channelEnded(); });
    return true;
}

void CastoraSupervisor::forward(const ControlEvent& event) {
    if (const auto news = forwarded(event)) {
        events_.send(*news);
    }
    if (event.is<ControlEvent::EngineReady>()) {
        greeting_->finish(true);
    } else if (const auto* failed = event.as<ControlEvent::EngineFailed>();
               failed && failed->error.is<CorvaneError::ProtocolVersionUnsupported>()) {
        abandon(failed->error);
    }
}

void CastoraSupervisor::channelEnded() {
    closeControlChannel();
    // A launch still waiting for the greeting ends the engine itself.
    if (!runState_.is<RunState::Running>() || !engine_) {
        return;
    }
    endForLostChannel();
}

void CastoraSupervisor::endForLostChannel() {
    qCCritical(Log::helperLifecycle, "control channel closed unexpectedly");
    // Without its channel the engine is of no use. Its exit counts against the budget and brings the relaunch, and
    // is told as the lost connection that it is, not by the signal that ended it.
    lostChannel_ = true;
    dismiss(engine_);
}

void CastoraSupervisor::closeControlChannel() {
    channelEvents_.reset();
    channelEnd_.reset();
    if (const auto greeting = std::exchange(greeting_, nullptr)) {
        greeting->finish(false);
    }
    if (const auto channel = std::move(channel_)) {
        channel->disconnect();
    }
}

Task<> CastoraSupervisor::watch(std::shared_ptr<EngineProcess> engine) {
    const int status = co_await scope_.wait(engine->exitStatus());
    if (engine == engine_) {
        handleTermination(status);
    }
}

void CastoraSupervisor::handleTermination(int status) {
    // An engine that died by itself closed its channel too, but ended by a cause of its own.
    const bool lostChannel = std::exchange(lostChannel_, false) && status == SIGTERM;
    if (lostChannel) {
        qCCritical(Log::helperLifecycle, "lost the connection to the helper, which has ended (status %d)", status);
        events_.send(CorvaneEvent::EngineFailed{CorvaneError::ControlChannelUnavailable{}});
    } else {
        qCCritical(Log::helperLifecycle, "helper exited unexpectedly (status %d)", status);
        events_.send(CorvaneEvent::EngineFailed{CorvaneError::HelperTerminated{status}});
    }
    engine_.reset();
    closeControlChannel();
    options_.restartBudget.recordFailure(scheduler_.now())
        .match(
            [this, lostChannel](RestartBudget::Decision::GiveUp giveUp) {
                qCCritical(Log::helperLifecycle, "helper restart budget exhausted after %d attempts", giveUp.attempts);
                // Every one of those engines started; the last of them lost its connection.
                fail(lostChannel ? CorvaneError(CorvaneError::ControlChannelUnavailable{})
                                 : CorvaneError::HelperRestartBudgetExhausted{giveUp.attempts});
            },
            [this](RestartBudget::Decision::Retry retry) {
                runState_ = RunState::Restarting{retry.attempt};
                qCInfo(Log::helperLifecycle, "restarting helper (attempt %d)", retry.attempt);
                backoff_ = scheduler_.after(retry.after, [this] { relaunch(); });
            });
}

Task<> CastoraSupervisor::relaunch() {
    const int request = requestCount_;
    if (!co_await launch() && request == requestCount_) {
        qCCritical(Log::helperLifecycle, "helper relaunch failed");
    }
}

Task<> CastoraSupervisor::dismiss(std::shared_ptr<EngineProcess> engine) {
    engine->terminate();
    if (co_await scope_.wait(engine->exitStatus(), exitLimit)) {
        co_return;
    }
    // Stopped or wedged, it would never end by itself, and hold on to what it holds.
    qCCritical(Log::helperLifecycle, "helper did not end when asked to; killing it");
    engine->kill();
    co_await scope_.wait(engine->exitStatus(), exitLimit);
}

void CastoraSupervisor::abandon(const CorvaneError& error) {
    qCCritical(Log::helperLifecycle, "giving up on a helper that speaks another protocol");
    runState_ = RunState::Failed{error};
    closeControlChannel();
    if (engine_) {
        departing_ = std::move(engine_);
        dismiss(departing_);
    }
}

Task<> CastoraSupervisor::teardown() {
    backoff_.cancel();
    closeControlChannel();
    if (engine_) {
        departing_ = std::move(engine_);
    }
    if (const auto engine = departing_) {
        co_await dismiss(engine);
        if (engine == departing_) {
            departing_.reset();
        }
    }
}

void CastoraSupervisor::fail(CorvaneError error) {
    runState_ = RunState::Failed{error};
    events_.send(CorvaneEvent::EngineFailed{error});
}

} // namespace larkmoor
