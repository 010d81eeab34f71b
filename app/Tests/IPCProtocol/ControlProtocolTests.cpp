/*
 * Pins down the control protocol from the outside in: length-prefixed frames, then the JSON
 * envelope with version, type and id, then the payload of each event type. No socket is involved;
 * bytes and text go straight into the codec and the decoders, and results are compared as values
 * or as errors. Together the tables show which flaws are filled in or ignored and which make a
 * message fail.
 */
#include "IPCProtocol/ControlDecoder.h"
#include "IPCProtocol/FrameCodec.h"
#include "Support/Printing.h"

namespace larkmoor {

namespace {

using Event = ControlEvent;
using FrameCodec::CodecError;

// Splices the payload into the envelope as raw JSON, so a case can pass null, a number or an array
// as well as an object.
auto decode(const QByteArray& type, const QByteArray& payload) {
    return ControlDecoder::event(R"({"v": 1, "type": ")" + type + R"(", "payload": )" + payload + "}");
}

TEST(FrameCodec, CarriesOneByteToTheLimitInBothDirections) {
    const QByteArray largest(262'144, 'x');
    // The prefix is a four-byte big-endian length: 00000001, then 78 for the letter x.
    EXPECT_EQ(FrameCodec::encode("x").value().toHex(), "0000000178");
    EXPECT_EQ(FrameCodec::encode(""), std::unexpected(CodecError::EmptyFrame{}));
    EXPECT_EQ(FrameCodec::encode(largest + 'x'), std::unexpected(CodecError::FrameTooLarge{262'145, 262'144}));

    FrameDecoder decoder;
    // The largest frame allowed is followed by a prefix that announces 4,294,967,295 bytes. It has
    // to be refused from the prefix alone, as waiting for that much data would never end.
    decoder.append(FrameCodec::encode(largest).value() + QByteArray::fromHex("ffffffff"));
    EXPECT_TRUE(decoder.nextFrame().value() == largest);
    // The error repeats on every call, since after a bad length there is no telling where the next
    // frame starts.
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(decoder.nextFrame(), std::unexpected(CodecError::FrameTooLarge{4'294'967'295, 262'144}));
    }
    decoder.reset();
    // After a reset, having no complete frame is an empty value and not an error.
    EXPECT_FALSE(decoder.nextFrame().value());
}

TEST(Envelope, NeedsAVersionAndAType) {
    // This id is 2^53 + 1, which a double cannot hold, so the decoder must not read ids as
    // floating point. The extra field is ignored.
    EXPECT_EQ(Envelope::decode(R"({"v": 1, "type": "t", "id": 9007199254740993, "more": 0})"),
              (Envelope{.type = "t", .id = 9'007'199'254'740'993}));
    // A null id counts as no id.
    EXPECT_EQ(Envelope::decode(R"({"v": 1, "type": "t", "id": null})"), Envelope{.type = "t"});
    // Each text breaks one rule: no JSON, no object, a missing version or type, or a value of the
    // wrong kind. The version 4294967297 is 2^32 + 1 and would pass as 1 if cut to 32 bits; the
    // last id is 2^63, one more than a signed 64-bit integer holds.
    for (const char* text : {"nonsense", "[]", R"({"type": "t"})", R"({"v": 1})", R"({"v": true, "type": "t"})",
                             R"({"v": 4294967297, "type": "t"})", R"({"v": 1, "type": "t", "id": -1})",
                             R"({"v": 1, "type": "t", "id": 9223372036854775808})"}) {
        EXPECT_EQ(Envelope::decode(text), std::unexpected(ControlProtocolError::MalformedJSON{})) << text;
    }
}

// Where an event has no required field, any payload will do, even null, 7 or an empty array.
// Absent optional fields get fallbacks, such as "unknown" for a reason or true for continuous. An
// unfamiliar type is an event of its own and not an error, and types are case-sensitive, as
// player.Playing shows.
TEST(ControlDecoder, ReadsEveryEventAndFillsInTheOptional) {
    using enum AudioStreamFormat::SampleFormat;
    // Some rows pin down choices that are easy to break. An attempt of 2.9 is cut to 2, while
    // 1500.0 passes as a whole position. Repeating the track wins over repeating the context. A
    // number among the artists, a negative duration and a file URL for the artwork are dropped
    // without failing the track. A pairing cause of "failed" becomes a keyring failure when the
    // reason starts with "keychain:", but "busy" stays busy with the same reason.
    const std::tuple<const char*, const char*, ControlEvent> table[] = {
        {"engine.ready", R"({"helper_version": "1.3.0"})", Event::EngineReady{"1.3.0", "unknown"}},
        {"engine.ack", "null", Event::CommandAcknowledged{}},
        {"engine.failed", R"({"code": "network_unavailable"})",
         Event::EngineFailed{CorvaneError::NetworkUnavailable{}}},
        {"engine.failed", R"({"code": "session_failed"})",
         Event::EngineFailed{CorvaneError::ControlChannelUnavailable{}}},
        {"engine.error", R"({"code": "no_session"})", Event::EngineError{"no_session", "", {}}},
        {"spotify.connected", R"({"device_name": "Den"})", Event::SpotifyConnected{"Den"}},
        {"spotify.inactive", "null", Event::SpotifyInactive{}},
        {"spotify.disconnected", "null", Event::SpotifyDisconnected{}},
        {"spotify.reconnecting", R"({"attempt": 2.9})", Event::SpotifyReconnecting{2}},
        {"spotify.registered", R"({"active": true})", Event::SpotifyRegistered{true}},
        {"spotify.registered", "[]", Event::SpotifyRegistered{false}},
        {"spotify.unregistered", "null", Event::SpotifyUnregistered{}},
        {"spotify.sign_in_required", "null", Event::SignInRequired{}},
        {"spotify.auth_required", "null", Event::AuthRequired{}},
        {"spotify.auth_required", R"({"verification_url": "https://a/b"})", Event::AuthRequired{QUrl("https://a/b")}},
        {"player.playing", "7", Event::Transport{TransportState::playing}},
        {"player.paused", "null", Event::Transport{TransportState::paused}},
        {"player.paused", R"({"position_ms": 1500})", Event::Transport{TransportState::paused, 1500ms}},
        {"player.stopped", "null", Event::Transport{TransportState::stopped}},
        {"player.seeked", R"({"position_ms": 1500.0})", Event::Seeked{1500ms}},
        {"player.position_changed", R"({"position_ms": 4294967295})", Event::PositionChanged{4'294'967'295ms}},
        {"player.volume_changed", R"({"volume": 1})", Event::VolumeChanged{1}},
        {"player.shuffle_changed", R"({"shuffle": false})", Event::ShuffleChanged{false}},
        {"player.repeat_changed", R"({"context": true, "track": true})", Event::RepeatChanged{RepeatMode::one}},
        {"player.repeat_changed", R"({"context": true, "track": false})", Event::RepeatChanged{RepeatMode::all}},
        {"player.repeat_changed", R"({"context": false, "track": false})", Event::RepeatChanged{RepeatMode::off}},
        {"player.track_changed",
         R"({"track_id": "i", "title": "t", "artists": ["a", 1, "b"], "album": "l", "duration_ms": 9,
             "artwork_url": "https://a/b", "continuous": false, "reset_before_decode": true})",
         Event::TrackChanged{TrackMetadata{"i", "t", {"a", "b"}, "l", 9ms, QUrl("https://a/b")}, false, true}},
        {"player.track_changed", R"({"track_id": "i", "title": "t", "duration_ms": -5, "artwork_url": "file:///a"})",
         Event::TrackChanged{TrackMetadata{.spotifyID = "i", .title = "t"}, true, false}},
        {"audio.format", R"({"sample_format": "f32le", "sample_rate": 8000, "channels": 8})",
         Event::AudioFormat{{float32Interleaved, 8000, 8}}},
        {"output.volume_changed", R"({"volume": 0.5})", Event::ReceiverVolumeChanged{0.5F}},
        {"output.changed", R"({"kind": "local", "name": null})", Event::OutputChanged{"local", {}}},
        {"output.failed", R"({"kind": "k"})",
         Event::OutputFailed{"k", {}, RouteUnavailableReason::airPlayUnreachable, "unknown"}},
        {"output.failed", R"({"kind": "k", "name": "Den", "cause": "pairing_required", "reason": "r"})",
         Event::OutputFailed{"k", "Den", RouteUnavailableReason::airPlayPairingRequired, "r"}},
        {"output.member_lost", R"({"host": "10.0.0.9", "reason": "r"})", Event::MemberLost{"10.0.0.9", "r"}},
        {"output.pairing_code_shown", R"({"name": "Den"})", Event::PairingCodeShown{"Den"}},
        {"output.paired", "null", Event::Paired{}},
        {"output.pairing_failed", R"({"cause": "wrong_code"})",
         Event::PairingFailed{{}, AirPlayPairingFailure::wrongCode, "unknown"}},
        {"output.pairing_failed", R"({"cause": "failed", "reason": "keychain: locked"})",
         Event::PairingFailed{{}, AirPlayPairingFailure::keyring, "keychain: locked"}},
        {"output.pairing_failed", R"({"cause": "busy", "reason": "keychain: locked"})",
         Event::PairingFailed{{}, AirPlayPairingFailure::busy, "keychain: locked"}},
        {"output.pairing_failed", R"({"cause": "failed", "reason": "no route to host"})",
         Event::PairingFailed{{}, AirPlayPairingFailure::failed, "no route to host"}},
        {"player.Playing", "null", Event::Unknown{"player.Playing"}},
    };
    for (const auto& [type, payload, event] : table) {
        EXPECT_EQ(decode(type, payload), event) << type << ' ' << payload;
    }
}

TEST(ControlDecoder, RefusesARequiredValueThatIsMissingMistypedOrOutOfRange) {
    // Several values are just past a limit that the table above still accepts: 4294967296 against
    // 4294967295 for a position, or 1.0000001 against 1 for the volume. A position of 1500.5 is
    // refused rather than rounded, and 1 does not pass for true. The verification URL may be
    // absent, but one that is present must be https, unlike an artwork URL, which is merely
    // dropped.
    const std::pair<const char*, const char*> table[] = {
        {"engine.error", "{}"},
        {"spotify.reconnecting", R"({"attempt": 1000001})"},
        {"spotify.reconnecting", R"({"attempt": "3"})"},
        {"spotify.auth_required", R"({"verification_url": "http://a/b"})"},
        {"player.seeked", R"({"position_ms": 1500.5})"},
        {"player.seeked", R"({"position_ms": 4294967296})"},
        {"player.volume_changed", R"({"volume": 1.0000001})"},
        {"output.volume_changed", R"({"volume": -0.1})"},
        {"player.shuffle_changed", R"({"shuffle": 1})"},
        {"player.repeat_changed", R"({"context": true})"},
        {"player.track_changed", R"({"track_id": "i"})"},
        {"audio.format", R"({"sample_format": "s24le", "sample_rate": 44100, "channels": 2})"},
        {"audio.format", R"({"sample_format": "s16le", "sample_rate": 192001, "channels": 2})"},
        {"audio.format", R"({"sample_format": "s16le", "sample_rate": 44100, "channels": 1.5})"},
        {"output.changed", R"({"name": "Den"})"},
    };
    for (const auto& [type, payload] : table) {
        // The error names only the type, so the payload is printed to tell the rows of one type
        // apart.
        EXPECT_EQ(decode(type, payload), std::unexpected(ControlProtocolError::BadPayload{type})) << payload;
    }
}

TEST(ControlDecoder, CutsALongReasonBetweenCharacters) {
    // One visible character made of two code points, or four UTF-16 units. The 250 flags are 1,000
    // units and 200 whole flags, 800 units, remain; a cut inside a flag would leave half of it at
    // the end.
    const QString flag = "🇳🇿";
    EXPECT_EQ(decode("output.pairing_failed", R"({"reason": ")" + flag.repeated(250).toUtf8() + R"("})"),
              ControlEvent(Event::PairingFailed{{}, AirPlayPairingFailure::failed, flag.repeated(200)}));
}

} // namespace

} // namespace larkmoor
