#pragma once

#include "base/async/runtime.h"
#include "base/bytes.h"
#include "castora_playback/audio_packet.h"
#include "castora_playback/convert.h"

#include <functional>
#include <memory>
#include <string>

namespace castora_playback {

struct SinkError {
    enum class Kind { NotConnected, ConnectionRefused, OnWrite, InvalidParameters, ChangingState };

    Kind kind;
    std::string message;

    /// "Audio Sink Error On Write: message".
    std::string to_string() const;

    bool operator==(const SinkError&) const = default;
};

using SinkResult = base::Result<void, SinkError>;

/// Where the player's audio goes. Every call comes from the player's output thread, and an error pauses playback.
class Sink {
public:
    virtual ~Sink() = default;

    /// Before audio flows.
    virtual SinkResult start() = 0;
    /// When playback pauses or stops; not between tracks.
    virtual SinkResult stop() = 0;
    /// When no track follows what has been written, before the sink stops: whatever it holds back to join to the
    /// next track's start goes out as it is.
    virtual void finish() {}
    /// Blocks until the output has room. Nothing else paces the player.
    virtual SinkResult write(const AudioPacket& packet, const Converter& converter) = 0;
    /// Just before the output takes the next packet from a track, which it no longer does once the track has been
    /// superseded. Whatever the sink sees change after this, until that packet is written, came after the packet.
    virtual void before_packet() {}
    /// How long the output will take to play what it has been given, by its own count, if it keeps one that is better
    /// than the time since the audio was handed over: a receiver also plays its first audio some time after it came.
    virtual std::optional<base::Duration> unplayed() const { return std::nullopt; }
};

/// A sink that also takes samples already in its format.
class SinkAsBytes {
public:
    virtual ~SinkAsBytes() = default;

    virtual SinkResult write_bytes(base::ByteView bytes) = 0;
};

/// Called once, on the output thread.
using SinkBuilder = std::move_only_function<std::unique_ptr<Sink>()>;

} // namespace castora_playback
