/*
 * Turns the calls for playback, output, pairing and account into control commands for the engine.
 * They go through `send`, which needs the channel that the launch code opens and closes, except
 * `setVolume`, which only announces an event. Success means that the channel took the command;
 * what comes of it arrives later through `events()`.
 */
#include "Corvane/CastoraSupervisor.h"
#include "IPCClient/ControlChannel.h"

namespace larkmoor {

// Looks at the channel, not at the run state: the channel exists from the connection on, so a
// command can go out before the engine's greeting.
Corvane::Outcome CastoraSupervisor::send(const ControlCommand& command) {
    return channel_ && channel_->send(command) ? Outcome() : unavailable();
}

Corvane::Outcome CastoraSupervisor::play() {
    return send(ControlCommand::Play{});
}

Corvane::Outcome CastoraSupervisor::pause() {
    return send(ControlCommand::Pause{});
}

Corvane::Outcome CastoraSupervisor::next() {
    return send(ControlCommand::Next{});
}

Corvane::Outcome CastoraSupervisor::previous() {
    return send(ControlCommand::Previous{});
}

Corvane::Outcome CastoraSupervisor::seek(Duration position) {
    // Bounded before the cast, which would wrap: a negative position becomes 0. Adding half a
    // millisecond then rounds to the nearest, so 1499.6 ms is sent as 1500.
    const Duration bounded = std::clamp<Duration>(position, 0ms, std::numeric_limits<std::uint32_t>::max() * 1ms);
    return send(ControlCommand::Seek{static_cast<std::uint32_t>((bounded + 500us) / 1ms)});
}

Corvane::Outcome CastoraSupervisor::setVolume(float volume) {
    // Nothing goes to the engine, so this succeeds without a channel too.
    events_.send(CorvaneEvent::VolumeChanged{VolumeCurve::clamped(volume)});
    return {};
}

Corvane::Outcome CastoraSupervisor::setShuffle(bool enabled) {
    return send(ControlCommand::SetShuffle{enabled});
}

Corvane::Outcome CastoraSupervisor::setRepeat(bool enabled) {
    return send(ControlCommand::SetRepeat{enabled});
}

Corvane::Outcome CastoraSupervisor::setReceiverVolume(float volume) {
    return send(ControlCommand::SetVolume{volume});
}

Corvane::Outcome CastoraSupervisor::selectOutput(const OutputRoute& route, bool hold) {
    const auto* receiver = route.as<AirPlayReceiver>();
    // Any other route means the local output, for which `hold` has no effect.
    if (!receiver) {
        return send(ControlCommand::SelectOutput{});
    }
    // Without a host the command would select the local output instead.
    if (!receiver->resolvedHost) {
        return unavailable();
    }
    return send(ControlCommand::SelectOutput{
        .airPlayHost = receiver->resolvedHost, .name = receiver->name, .hold = hold, .members = receiver->memberHosts});
}

Corvane::Outcome CastoraSupervisor::releaseOutput() {
    return send(ControlCommand::ReleaseOutput{});
}

Corvane::Outcome CastoraSupervisor::beginPairing(const AirPlayReceiver& receiver) {
    // The host is dereferenced below, so it must be there.
    if (!receiver.resolvedHost) {
        return unavailable();
    }
    return send(ControlCommand::PairOutput{.host = *receiver.resolvedHost, .name = receiver.name});
}

Corvane::Outcome CastoraSupervisor::submitPairingCode(const PairingCode& code) {
    return send(ControlCommand::SubmitPairingCode{code});
}

Corvane::Outcome CastoraSupervisor::cancelPairing() {
    return send(ControlCommand::CancelPairing{});
}

Corvane::Outcome CastoraSupervisor::signIn() {
    return send(ControlCommand::SignIn{});
}

Corvane::Outcome CastoraSupervisor::signOut() {
    return send(ControlCommand::SignOut{});
}

Corvane::Outcome CastoraSupervisor::checkConnection() {
    return send(ControlCommand::CheckConnection{});
}

} // namespace larkmoor
