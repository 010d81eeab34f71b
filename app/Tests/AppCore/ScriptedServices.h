/*
 * Scripted doubles for the services around the coordinator: engine, audio output, receiver
 * discovery, power and network news, and volume keys. The engine and the output keep their state
 * in objects that the test lends them by reference, so it can be read after they are gone, and
 * those objects must outlive them. The other doubles are driven through their public streams and
 * fields, and their start() and stop() do nothing.
 */
#pragma once

#include "AppCore/AppCoordinator.h"
#include "Async/EventStream.h"

#include <atomic>

namespace larkmoor {

/// What a test sees and controls of the engines that the coordinator makes.
struct EngineScript {
    EventStream<CorvaneEvent> events;
    // In the order they were given, across all engines that share this script.
    QStringList commands;
    QString audioSocketPath;
    bool isMissing = false;
    // Copied at each start, so a test can change it between two starts.
    Corvane::Outcome startOutcome;
    /// While present, stopping waits for it.
    std::optional<Completion<>> exit;
    // Counts the engines between construction and destruction, while mostAlive keeps the peak.
    // Making, destroying and making again leaves a peak of 1; making a second engine before the
    // first is destroyed leaves 2.
    int alive = 0;
    int mostAlive = 0;
};

class ScriptedEngine final : public Corvane {
public:
    explicit ScriptedEngine(EngineScript& script) : script_(script) {
        // The count is raised inside the comparison, so that the new engine is part of the peak.
        script_.mostAlive = std::max(script_.mostAlive, ++script_.alive);
    }
    ~ScriptedEngine() override { --script_.alive; }

    Stream<CorvaneEvent>& events() override { return script_.events; }
    QString audioSocketPath() const override { return script_.audioSocketPath; }
    Task<Outcome> start() override { co_return Outcome(script_.startOutcome); }
    Task<> stop() override {
        if (script_.exit) {
            co_await script_.exit->wait();
        }
    }

    Outcome play() override { return note("play"); }
    Outcome pause() override { return note("pause"); }
    Outcome next() override { return note("next"); }
    Outcome previous() override { return note("previous"); }
    Outcome seek(Duration position) override { return note(QString("seek %1").arg(position / 1s)); }
    // The level is left out on purpose of telling the two volumes apart: "local volume" is this
    // engine's own, "volume 0.5" is the receiver's.
    Outcome setVolume(float) override { return note("local volume"); }
    // A bool is written as a number, giving "shuffle 1" or "shuffle 0".
    Outcome setShuffle(bool enabled) override { return note(QString("shuffle %1").arg(enabled)); }
    Outcome setRepeat(bool enabled) override { return note(QString("repeat %1").arg(enabled)); }
    Outcome setReceiverVolume(float volume) override { return note(QString("volume %1").arg(volume)); }
    Outcome selectOutput(const OutputRoute& route, bool hold) override {
        // Null for a route that is no receiver, which is then noted as "local". A receiver must
        // already be resolved, because its host is read with value().
        const auto* receiver = route.as<AirPlayReceiver>();
        return note((hold ? "hold " : "select ") + (receiver ? receiver->resolvedHost.value() : "local"));
    }
    Outcome releaseOutput() override { return note("release"); }
    Outcome beginPairing(const AirPlayReceiver& receiver) override {
        return note("pair " + receiver.resolvedHost.value());
    }
    Outcome submitPairingCode(const PairingCode& code) override { return note("code " + code.digits()); }
    Outcome cancelPairing() override { return note("cancel pairing"); }
    Outcome signIn() override { return note("sign in"); }
    Outcome signOut() override { return note("sign out"); }
    Outcome checkConnection() override { return note("check"); }

private:
    // Every command succeeds: the empty result holds no error. A test that needs a failure can
    // script only that of start().
    Outcome note(const QString& command) {
        script_.commands << command;
        return {};
    }

    EngineScript& script_;
};

/// A device that takes no audio, so that the ring keeps whatever a test puts there.
class StalledOutput final : public AudioOutput {
public:
    explicit StalledOutput(std::atomic<bool>& isPlaying) : isPlaying_(isPlaying) {}
    // Cleared here too, so false means either paused or gone.
    ~StalledOutput() override { isPlaying_ = false; }

    std::size_t writableFrames() override { return 0; }
    void enqueue(std::span<const std::byte>) override {}
    void drain() override {}
    void setPlaying(bool playing) override { isPlaying_ = playing; }
    void flush() override {}
    void setGain(float) override {}
    void setFormat(const AudioStreamFormat&) override {}

private:
    // Atomic, so that a test can read it while another thread sets it.
    std::atomic<bool>& isPlaying_;
};

/// Resolves a receiver to its service name.
struct ScriptedBrowser final : AirPlayDiscovering {
    Stream<std::vector<AirPlayReceiver>>& receivers() override { return list; }
    void start() override {}
    void stop() override {}
    Task<std::expected<QString, AudioRouteError>> resolve(AirPlayReceiver receiver) override {
        // While a refusal is set, each resolution fails with it; clearing it lets later ones
        // succeed.
        if (refusal) {
            co_return std::unexpected(*refusal);
        }
        co_return QString(receiver.serviceName);
    }
    Task<GroupMembers> resolveMembers(AirPlayReceiver) override { co_return {}; }
    QStringList listedMembers(const AirPlayReceiver&) const override { return {}; }

    // A broadcaster gives its latest list to whoever subscribes later, so a test may send before
    // anybody listens.
    Broadcaster<std::vector<AirPlayReceiver>> list;
    std::optional<AudioRouteError> refusal;
};

// One object plays both observers, with a separate stream for each.
struct ScriptedSystem final : SystemPowerObserving, NetworkPathObserving {
    Stream<SystemPowerEvent>& events() override { return power; }
    Stream<NetworkPathStatus>& paths() override { return network; }
    void start() override {}
    void stop() override {}
    void readyForSleep() override { maySleep = true; }

    // Neither stream has a backlog, so what is sent while nobody listens is lost.
    EventStream<SystemPowerEvent> power;
    EventStream<NetworkPathStatus> network;
    // Set by readyForSleep() and not cleared here, so a test that sleeps twice has to reset it.
    bool maySleep = false;
};

struct ScriptedKeys final : VolumeKeyMonitoring {
    Stream<MediaKeyPress>& presses() override { return pressed; }
    // Since start() returns this as well, the shortcut is never refused.
    VolumeKeyShortcutState state() const override { return VolumeKeyShortcutState::armed; }
    VolumeKeyActivity activity() const override { return {}; }
    VolumeKeyShortcutState start(bool, VolumeKeyModifier) override { return state(); }
    void setModifier(VolumeKeyModifier) override {}
    void stop() override {}

    EventStream<MediaKeyPress> pressed;
};

} // namespace larkmoor
