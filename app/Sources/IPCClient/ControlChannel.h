#pragma once

#include "Async/EventStream.h"
#include "IPCClient/UnixSocket.h"
#include "IPCProtocol/ControlCommand.h"
#include "IPCProtocol/ControlEvent.h"
#include "IPCProtocol/FrameCodec.h"

#include <set>

class QSocketNotifier;

namespace larkmoor {

struct ControlChannelStateCases {
    struct Idle {};
    struct Connected {};
    /// Closed on request, or by the engine.
    struct Disconnected {};
    struct Failed {
        QString reason;
        bool operator==(const Failed&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, Idle, Connected, Disconnected, Failed>;
};

struct ControlChannelErrorCases {
    using SocketPathTooLong = UnixSocket::PathTooLong;
    using ConnectFailed = UnixSocket::ConnectFailed;
    struct WriteFailed {
        int errorNumber;
        bool operator==(const WriteFailed&) const = default;
    };
    struct NotConnected {};

    template <typename Self>
    using Base = OneOf<Self, SocketPathTooLong, ConnectFailed, WriteFailed, NotConnected, FrameCodec::CodecError>;
};

/// One connection to the engine's control socket: commands out, events in. For the event loop's thread, which it
/// never blocks.
class ControlChannel {
public:
    struct State : ControlChannelStateCases, ControlChannelStateCases::Base<State> {
        using OneOf::OneOf;
    };

    struct ChannelError : ControlChannelErrorCases, ControlChannelErrorCases::Base<ChannelError> {
        using OneOf::OneOf;
        QString description() const;
    };

    ControlChannel();
    ~ControlChannel();

    const State& state() const { return state_; }
    /// The process that listens at the engine's end, while connected.
    std::optional<qint64> listenerProcessID() const;
    /// Never carries `Unknown`.
    Stream<ControlEvent>& events() { return events_; }
    /// How the connection ended, after the last of its events.
    Stream<State>& ended() { return ended_; }

    /// May be tried again after a failure; does nothing while connected.
    std::expected<void, ChannelError> connect(const QString& socketPath);
    void disconnect();
    /// Returns the command's identifier. What the socket cannot take now is sent as soon as it can; an engine that
    /// falls too far behind makes further commands fail.
    std::expected<std::uint64_t, ChannelError> send(const ControlCommand& command);

private:
    static constexpr std::size_t eventBacklog = 256;

    void readAvailable();
    void handleFrame(const QByteArray& frame);
    std::expected<void, ChannelError> writePending();
    void end(State state);

    State state_;
    EventStream<ControlEvent> events_{eventBacklog};
    EventStream<State> ended_{1};
    FileDescriptor socket_;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    FrameDecoder decoder_;
    QByteArray unwritten_;
    std::uint64_t nextRequestID_ = 1;
    /// The first few, cut short.
    std::set<QString> loggedUnknownTypes_;
};

} // namespace larkmoor
