#pragma once

#include "Domain/PlaybackSnapshot.h"
#include "Domain/VolumeKeys.h"

#include <QJsonValue>

#include <expected>

/// The JSON forms of the domain's values. Keys are the fields' names, and absent fields are left out. A plain
/// enumeration is its case's name; one whose cases could carry values is an object with one member, named after
/// the case, that holds the value under "_0". Durations are in nanoseconds.
namespace larkmoor::Json {

template <typename Value, typename... Values>
concept AnyOf = (std::same_as<Value, Values> || ...);

template <typename Value>
concept Codable =
    AnyOf<Value, TransportState, RepeatMode, TrackMetadata, AudioTransport, LocalAudioDevice, AirPlayReceiver,
          OutputRoute, RouteUnavailableReason, AudioStreamFormat::SampleFormat, AudioStreamFormat, VolumeKeyModifier>;

template <Codable Value>
struct Coding {
    static QJsonValue encode(const Value& value);
    /// Fails with what is wrong. Nothing is repaired or defaulted.
    static std::expected<Value, QString> decode(const QJsonValue& json);
};

} // namespace larkmoor::Json
