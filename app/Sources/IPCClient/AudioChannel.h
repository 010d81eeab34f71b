#pragma once

#include "AudioPipeline/AudioFrameDecoder.h"
#include "AudioPipeline/PCMRingBuffer.h"
#include "IPCClient/UnixSocket.h"

#include <thread>

namespace larkmoor {

struct AudioChannelErrorCases {
    using SocketPathTooLong = UnixSocket::PathTooLong;
    using ConnectFailed = UnixSocket::ConnectFailed;
    struct AlreadyRunning {};

    template <typename Self>
    using Base = OneOf<Self, SocketPathTooLong, ConnectFailed, AlreadyRunning>;
};

/// Reads the engine's PCM into the ring on a thread of its own, whose blocking is what holds the engine back.
/// It does not reconnect.
class AudioChannel {
public:
    struct ChannelError : AudioChannelErrorCases, AudioChannelErrorCases::Base<ChannelError> {
        using OneOf::OneOf;
        QString description() const;
    };

    /// Called on the reader's thread, in stream order, and never after `stop` has returned. Since `stop` waits
    /// for that thread, they must not wait for the event loop, nor start, stop or destroy the channel.
    struct Callbacks {
        /// Before the first audio, and before any in another format.
        std::function<void(const AudioStreamFormat&)> onFormat;
        /// Everything received so far is stale; nothing newer is written until this returns.
        std::function<void()> onDiscontinuity;
        /// The feed ended without `stop`.
        std::function<void()> onEnded;
    };

    /// Counted over all connections.
    struct Metrics {
        std::uint64_t framesReceived = 0;
        std::uint64_t packetsReceived = 0;
        std::uint64_t missedPackets = 0;
        int formatChanges = 0;
        bool isConnected = false;

        bool operator==(const Metrics&) const = default;
    };

    AudioChannel(PCMRingBuffer& buffer, Callbacks callbacks);
    /// Stops a running feed. One that has ended leaves the ring alone, for its successor's sake.
    ~AudioChannel();

    /// Empties and reopens the ring, connects and starts reading. Never waits for the engine.
    std::expected<void, ChannelError> start(const QString& socketPath);
    /// Ends the feed and shuts the ring down until the next `start`.
    void stop();

    /// Safe from any thread.
    Metrics metrics() const;
    /// The bad header that ended the latest feed, if that is how it ended. Safe from any thread.
    std::optional<AudioFrameError> frameError() const;

private:
    void readUntilEnd(int socket);
    /// False when the feed cannot go on.
    bool deliverFrames(AudioFrameDecoder& decoder);
    bool deliver(const DecodedAudioFrame& frame);
    void endConnection();
    bool isStopping() const;
    void joinReader();

    PCMRingBuffer& buffer_;
    const Callbacks callbacks_;
    std::thread reader_;
    /// The reader's own while it runs.
    std::optional<AudioStreamFormat> format_;

    mutable std::mutex mutex_;
    /// Only the reader closes it, so its number cannot pass to another connection under a read.
    FileDescriptor socket_;
    bool shouldStop_ = false;
    Metrics metrics_;
    std::optional<AudioFrameError> frameError_;
};

} // namespace larkmoor
