/*
 * Translates a command into the envelope sent to the engine. wireType supplies the message name
 * and envelope adds the caller's identifier and a JSON payload, using selection for the one
 * payload whose shape varies.
 */
#include "IPCProtocol/ControlCommand.h"

#include "Domain/VolumeCurve.h"

#include <QJsonArray>
#include <QJsonObject>

namespace larkmoor {

namespace {

constexpr auto unnamedReceiver = "AirPlay";

// The host alone decides the kind. Without one, the name, hold and members are left out, whatever
// they contain.
QJsonObject selection(const ControlCommand::SelectOutput& command) {
    if (!command.airPlayHost) {
        return {{"kind", "local"}};
    }
    QJsonObject object{{"kind", "airplay"},
                       {"host", *command.airPlayHost},
                       {"name", command.name.value_or(unnamedReceiver)},
                       {"hold", command.hold}};
    // An empty list is expressed by omitting the key, not by an empty array.
    if (!command.members.isEmpty()) {
        object.insert(u"members", QJsonArray::fromStringList(command.members));
    }
    return object;
}

} // namespace

// There is no catch-all here, so a new command needs its own line. The strings are literals and
// outlive the command.
const char* ControlCommand::wireType() const {
    // clang-format off
    return match(
        [](Play) { return "command.play"; },
        [](Pause) { return "command.pause"; },
        [](Next) { return "command.next"; },
        [](Previous) { return "command.previous"; },
        [](Seek) { return "command.seek"; },
        [](SetVolume) { return "command.set_volume"; },
        [](SetShuffle) { return "command.set_shuffle"; },
        [](SetRepeat) { return "command.set_repeat"; },
        [](const SelectOutput&) { return "command.select_output"; },
        [](ReleaseOutput) { return "command.release_output"; },
        [](const PairOutput&) { return "command.pair_output"; },
        [](const SubmitPairingCode&) { return "command.submit_pairing_code"; },
        [](CancelPairing) { return "command.cancel_pairing"; },
        [](SignIn) { return "command.sign_in"; },
        [](SignOut) { return "command.sign_out"; },
        [](CheckConnection) { return "command.check_connection"; },
        [](Shutdown) { return "command.shutdown"; });
    // clang-format on
}

Envelope ControlCommand::envelope(std::uint64_t id) const {
    // Commands without data fall to the generic handler at the end. A new command with fields
    // would land there too and lose them silently unless it gets a handler of its own. The volume
    // is clamped at this point, so callers need not do it.
    const QJsonObject payload =
        match([](Seek command) { return QJsonObject{{"position_ms", qint64{command.positionMilliseconds}}}; },
              [](SetVolume command) { return QJsonObject{{"volume", VolumeCurve::clamped(command.volume)}}; },
              [](SetShuffle command) { return QJsonObject{{"enabled", command.enabled}}; },
              [](SetRepeat command) { return QJsonObject{{"enabled", command.enabled}}; },
              [](const SelectOutput& command) { return selection(command); },
              [](const PairOutput& command) {
                  return QJsonObject{{"host", command.host}, {"name", command.name.value_or(unnamedReceiver)}};
              },
              [](const SubmitPairingCode& command) { return QJsonObject{{"code", command.code.digits()}}; },
              [](const auto&) { return QJsonObject(); });
    // An empty object becomes an undefined payload: Play goes out without one, while a Seek to
    // 1500 carries position_ms 1500.
    return {.type = wireType(), .id = id, .payload = payload.isEmpty() ? PayloadBox::Undefined : PayloadBox(payload)};
}

} // namespace larkmoor
