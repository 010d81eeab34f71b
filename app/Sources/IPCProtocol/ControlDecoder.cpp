/*
 * Turns a frame from the engine into a typed event, keeping no state between calls. The frame is
 * decoded into an envelope, its version is checked, and read passes it by type prefix to a reader
 * for that family. A reader returns an event, Unknown for a type it does not recognise, or nothing
 * when a required value is missing or bad, which event reports as BadPayload. Optional values that
 * are missing or bad become empty or take a default, so they do not cost the whole message.
 */
#include "IPCProtocol/ControlDecoder.h"

#include "Domain/JsonValues.h"
#include "Domain/Text.h"

#include <QJsonArray>

namespace larkmoor::ControlDecoder {

namespace {

using Event = ControlEvent;
/// None for a payload that lacks something the event needs.
using Reading = std::optional<ControlEvent>;

// Limits how much of the engine's free text an event can carry.
constexpr int longestReason = 200;
// Well inside the range of int, to which the attempt count is converted.
constexpr double mostReconnectAttempts = 1'000'000;

/// An event made of one required value.
template <typename Case, typename Value>
Reading requiring(const std::optional<Value>& value) {
    // A missing value makes the whole reading empty, and event then reports a bad payload.
    return value ? Reading(Case{*value}) : std::nullopt;
}

// The multiplication is done in the wider count of std::chrono's milliseconds, so even the largest
// 32-bit value does not overflow.
std::optional<Duration> milliseconds(const PayloadBox& value) {
    const auto count = Json::wholeNumber<std::uint32_t>(value);
    return count ? std::optional<Duration>(*count * 1ms) : std::nullopt;
}

// The range is tested before the conversion, because converting a double that does not fit an
// integer is undefined. NaN fails the comparisons as well. With a limit of 1, 0.5 passes while
// -0.1 and 1.2 give none; for an int, a fraction is cut off.
template <typename Number>
std::optional<Number> numberUpTo(double limit, const PayloadBox& value) {
    const auto number = Json::number(value);
    return number && *number >= 0 && *number <= limit ? std::optional(static_cast<Number>(*number)) : std::nullopt;
}

std::optional<QUrl> httpsURL(const PayloadBox& value) {
    const QString text = value.toString();
    const QUrl url(text, QUrl::StrictMode);
    // The prefix is compared with case, so a scheme in capitals is refused. A value that is not a
    // string gives none.
    return url.isValid() && text.startsWith(u"https:") ? std::optional(url) : std::nullopt;
}

QString reason(const PayloadBox& payload) {
    // A reason that is missing or not a string reads as "unknown", so this does not fail and
    // callers need no check.
    return leadingCharacters(payload[u"reason"].toString("unknown"), longestReason);
}

Reading trackChanged(const PayloadBox& payload) {
    const auto id = Json::string(payload[u"track_id"]);
    const auto title = Json::string(payload[u"title"]);
    // Only these two are required. A bad album, duration or artwork address leaves that field
    // empty and keeps the track.
    if (!id || !title) {
        return std::nullopt;
    }
    TrackMetadata track{
        .spotifyID = *id,
        .title = *title,
        .album = Json::string(payload[u"album"]),
        .duration = milliseconds(payload[u"duration_ms"]),
        .artworkURL = httpsURL(payload[u"artwork_url"]),
    };
    // Anything but an array yields no artists, and entries that are not strings are skipped: "A",
    // 5, "B" gives A and B.
    for (const auto artist : payload[u"artists"].toArray()) {
        if (artist.isString()) {
            track.artists.append(artist.toString());
        }
    }
    // The defaults differ: without these fields a track counts as continuous and asks for no
    // reset.
    return Event::TrackChanged{
        .track = std::move(track),
        .continuous = payload[u"continuous"].toBool(true),
        .resetBeforeDecode = payload[u"reset_before_decode"].toBool(false),
    };
}

std::optional<RepeatMode> repeatMode(const PayloadBox& payload) {
    const auto context = Json::boolean(payload[u"context"]);
    const auto track = Json::boolean(payload[u"track"]);
    // Both flags must be present, even though a set track flag decides the mode without the other.
    if (!context || !track) {
        return std::nullopt;
    }
    // Track wins over context: both set gives one, context alone gives all, neither gives off.
    if (*track) {
        return RepeatMode::one;
    }
    return *context ? RepeatMode::all : RepeatMode::off;
}

std::optional<AudioStreamFormat> audioFormat(const PayloadBox& payload) {
    // Missing or mistyped fields turn into an empty name and zeros, so the single condition below
    // judges absent and bad values alike.
    const QString name = payload[u"sample_format"].toString();
    const double rate = payload[u"sample_rate"].toDouble();
    const int channels = Json::wholeNumber<int>(payload[u"channels"]).value_or(0);
    if ((name != u"s16le" && name != u"f32le") || !AudioStreamFormat::isPlausibleSampleRate(rate) ||
        !AudioStreamFormat::isPlausibleChannelCount(channels)) {
        return std::nullopt;
    }
    using enum AudioStreamFormat::SampleFormat;
    // Just two names get past the check, so whatever is not s16le is f32le here.
    return AudioStreamFormat{name == u"s16le" ? int16Interleaved : float32Interleaved, rate, channels};
}

// Also receives types that no other family claimed, which leave through the last line as Unknown.
Reading engineEvent(const Envelope& envelope) {
    // The names bind to the envelope's members by position, so they must follow the order of its
    // declaration.
    const auto& [version, type, id, payload] = envelope;
    const auto code = Json::string(payload[u"code"]);
    if (type == u"engine.ready") {
        return Event::EngineReady{payload[u"helper_version"].toString("unknown"),
                                  payload[u"castora_version"].toString("unknown")};
    }
    if (type == u"engine.ack") {
        // The envelope's identifier tells which command is acknowledged.
        return Event::CommandAcknowledged{id};
    }
    if (type == u"engine.failed") {
        // A code that is not in the table still gives an event, through the fallback in
        // engineError; a missing code makes the message bad.
        return code ? Reading(Event::EngineFailed{engineError(*code)}) : std::nullopt;
    }
    if (type == u"engine.error") {
        // Unlike engine.failed, this passes the code on as text. The message may be empty.
        return code ? Reading(Event::EngineError{*code, payload[u"message"].toString(), id}) : std::nullopt;
    }
    return Event::Unknown{type};
}

Reading spotifyEvent(const QString& type, const PayloadBox& payload) {
    if (type == u"spotify.connected") {
        return Event::SpotifyConnected{payload[u"device_name"].toString()};
    }
    if (type == u"spotify.inactive") {
        return Event::SpotifyInactive{};
    }
    if (type == u"spotify.disconnected") {
        return Event::SpotifyDisconnected{};
    }
    if (type == u"spotify.reconnecting") {
        // The attempt is the event's whole content, so a negative, oversized or missing count
        // rejects the message.
        return requiring<Event::SpotifyReconnecting>(numberUpTo<int>(mostReconnectAttempts, payload[u"attempt"]));
    }
    if (type == u"spotify.registered") {
        // Without the flag, the registration counts as inactive.
        return Event::SpotifyRegistered{payload[u"active"].toBool(false)};
    }
    if (type == u"spotify.unregistered") {
        return Event::SpotifyUnregistered{};
    }
    if (type == u"spotify.sign_in_required") {
        return Event::SignInRequired{};
    }
    if (type == u"spotify.auth_required") {
        const PayloadBox url = payload[u"verification_url"];
        const auto secure = httpsURL(url);
        // A missing address and a bad one are different cases. With no string at all the event
        // goes out without a link, but a string that is not a valid https address rejects the
        // message, so it is not shown as a sign-in without a link.
        return secure || !url.isString() ? Reading(Event::AuthRequired{secure}) : std::nullopt;
    }
    return Event::Unknown{type};
}

Reading playerEvent(const QString& type, const PayloadBox& payload) {
    if (type == u"player.playing") {
        // The position is optional here and in the paused case: the change of state is worth
        // reporting without it. For a seek or a position change below it is required.
        return Event::Transport{TransportState::playing, milliseconds(payload[u"position_ms"])};
    }
    if (type == u"player.paused") {
        return Event::Transport{TransportState::paused, milliseconds(payload[u"position_ms"])};
    }
    if (type == u"player.stopped") {
        return Event::Transport{TransportState::stopped};
    }
    if (type == u"player.seeked") {
        return requiring<Event::Seeked>(milliseconds(payload[u"position_ms"]));
    }
    if (type == u"player.position_changed") {
        return requiring<Event::PositionChanged>(milliseconds(payload[u"position_ms"]));
    }
    if (type == u"player.volume_changed") {
        // Volume travels as a fraction from 0 to 1; a value outside is rejected, not clamped.
        return requiring<Event::VolumeChanged>(numberUpTo<float>(1, payload[u"volume"]));
    }
    if (type == u"player.shuffle_changed") {
        return requiring<Event::ShuffleChanged>(Json::boolean(payload[u"shuffle"]));
    }
    if (type == u"player.repeat_changed") {
        return requiring<Event::RepeatChanged>(repeatMode(payload));
    }
    if (type == u"player.track_changed") {
        return trackChanged(payload);
    }
    return Event::Unknown{type};
}

Reading outputEvent(const QString& type, const PayloadBox& payload) {
    // Read ahead of the type tests because several messages share them. Being absent is an error
    // just for the messages that test them.
    const auto kind = Json::string(payload[u"kind"]);
    const auto name = Json::string(payload[u"name"]);
    const auto cause = Json::string(payload[u"cause"]);
    if (type == u"output.volume_changed") {
        return requiring<Event::ReceiverVolumeChanged>(numberUpTo<float>(1, payload[u"volume"]));
    }
    if (type == u"output.changed") {
        return kind ? Reading(Event::OutputChanged{*kind, name}) : std::nullopt;
    }
    if (type == u"output.failed") {
        // An unfamiliar or missing cause still reports the failure, as routeFailure has a
        // fallback.
        return kind ? Reading(Event::OutputFailed{*kind, name, routeFailure(cause), reason(payload)}) : std::nullopt;
    }
    if (type == u"output.member_lost") {
        const auto host = Json::string(payload[u"host"]);
        return host ? Reading(Event::MemberLost{*host, reason(payload)}) : std::nullopt;
    }
    if (type == u"output.pairing_code_shown") {
        return Event::PairingCodeShown{name};
    }
    if (type == u"output.paired") {
        return Event::Paired{name};
    }
    if (type == u"output.pairing_failed") {
        // Used twice: pairingFailure looks at how it begins, and the event carries the text.
        // Cutting its end does not disturb that test.
        const QString why = reason(payload);
        return Event::PairingFailed{name, pairingFailure(cause, why), why};
    }
    return Event::Unknown{type};
}

// The prefixes include the dot, so a type that merely begins with the same word does not match.
// Other types in the audio family reach engineEvent and end as Unknown.
Reading read(const Envelope& envelope) {
    const auto& [version, type, id, payload] = envelope;
    if (type.startsWith(u"spotify.")) {
        return spotifyEvent(type, payload);
    }
    if (type.startsWith(u"player.")) {
        return playerEvent(type, payload);
    }
    if (type.startsWith(u"output.")) {
        return outputEvent(type, payload);
    }
    if (type == u"audio.format") {
        return requiring<Event::AudioFormat>(audioFormat(payload));
    }
    return engineEvent(envelope);
}

// Returns the value of the first row whose key matches, or otherwise when there is no key or no
// such row. The result is a copy, so the table need not outlive the call.
template <typename Value>
Value lookUp(const std::optional<QString>& key, std::initializer_list<std::pair<QStringView, Value>> table,
             Value otherwise) {
    const auto entry = std::ranges::find_if(table, [&](const auto& row) { return key && *key == row.first; });
    return entry != table.end() ? entry->second : otherwise;
}

} // namespace

std::expected<ControlEvent, ControlProtocolError> event(const Envelope& envelope) {
    // Checked before any of the payload is read, since its fields are understood only for this
    // version.
    if (envelope.v != ControlProtocol::version) {
        return std::unexpected(ControlProtocolError::VersionMismatch{envelope.v, ControlProtocol::version});
    }
    if (Reading reading = read(envelope)) {
        return *std::move(reading);
    }
    // Reached when a known type lacks something it needs; an unknown type has already returned as
    // an event.
    return std::unexpected(ControlProtocolError::BadPayload{envelope.type});
}

// Decoding errors pass through unchanged, so the caller can tell a broken envelope from a bad
// payload.
std::expected<ControlEvent, ControlProtocolError> event(const QByteArray& frame) {
    const auto envelope = Envelope::decode(frame);
    return envelope ? event(*envelope) : std::unexpected(envelope.error());
}

CorvaneError engineError(const QString& code) {
    // The value type is spelled out because the rows hold different error cases, from which it
    // could not be deduced.
    return lookUp<CorvaneError>(
        code,
        {
            {u"premium_required", CorvaneError::PremiumRequired{}},
            {u"authentication_failed", CorvaneError::AuthenticationFailed{}},
            {u"network_unavailable", CorvaneError::NetworkUnavailable{}},
            {u"protocol_version", CorvaneError::ProtocolVersionUnsupported{0, ControlProtocol::version}},
        },
        CorvaneError::ControlChannelUnavailable{});
}

// An absent cause and one that is not listed both read as unreachable.
RouteUnavailableReason routeFailure(const std::optional<QString>& cause) {
    using enum RouteUnavailableReason;
    return lookUp(cause,
                  {
                      {u"clock_ports_busy", airPlayClockPortsBusy},
                      {u"clock_ports_denied", airPlayClockPortsDenied},
                      {u"pairing_required", airPlayPairingRequired},
                      {u"access_restricted", airPlayAccessRestricted},
                      {u"refused_to_start", airPlayRefusedToStart},
                  },
                  airPlayUnreachable);
}

AirPlayPairingFailure pairingFailure(const std::optional<QString>& cause, const QString& reason) {
    using enum AirPlayPairingFailure;
    // Tested ahead of the table, which has no row for "failed". That cause with the reason
    // "keychain: locked" gives keyring, and with another reason it falls through to failed. A
    // cause of "wrong_code" gives wrongCode whatever the reason says.
    if (cause == u"failed" && reason.startsWith(u"keychain: ")) {
        return keyring;
    }
    return lookUp(cause,
                  {
                      {u"wrong_code", wrongCode},
                      {u"busy", busy},
                      {u"too_many_attempts", tooManyAttempts},
                      {u"unavailable", unavailable},
                      {u"expired", expired},
                  },
                  failed);
}

} // namespace larkmoor::ControlDecoder
