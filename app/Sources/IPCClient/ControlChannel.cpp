/*
 * Carries commands and events over one non-blocking socket, driven by two notifiers on the event
 * loop. send frames a command, queues it and writes what the socket takes; the write notifier
 * sends the rest later. readAvailable feeds the frame decoder and hands complete frames to
 * handleFrame, which publishes events or drops the connection. An established connection is closed
 * through end, which clears the per-connection state and announces the outcome on ended_.
 */
#include "IPCClient/ControlChannel.h"

#include "Diagnostics/Log.h"
#include "Domain/Text.h"
#include "IPCProtocol/ControlDecoder.h"

#include <QSocketNotifier>

#include <array>
#include <sys/socket.h>

namespace larkmoor {

namespace {

// One block is read per activation. Bytes left in the socket activate the notifier again, so a
// busy engine cannot hold the event loop in one long read.
constexpr std::size_t readSize = 16'384;
constexpr qsizetype mostUnwrittenBytes = 4 * ControlProtocol::maxFrameBytes;
// An engine may name types without end, and make each as long as a frame.
constexpr std::size_t mostUnknownTypes = 32;
// Counted in characters, where the read size above is in bytes.
constexpr int loggedTypeLength = 64;

} // namespace

QString ControlChannel::ChannelError::description() const {
    return match([](SocketPathTooLong) { return QString("The playback engine's socket path is too long."); },
                 [](ConnectFailed) { return QString("Could not connect to the playback engine."); },
                 [](WriteFailed) { return QString("Could not send a command to the playback engine."); },
                 [](NotConnected) { return QString("Not connected to the playback engine."); },
                 [](const FrameCodec::CodecError& error) { return error.description(); });
}

ControlChannel::ControlChannel() = default;
ControlChannel::~ControlChannel() = default;

std::expected<void, ControlChannel::ChannelError> ControlChannel::connect(const QString& socketPath) {
    if (socket_) {
        return {};
    }
    // A failed attempt shows in state_ and the returned error, not on ended_. As socket_ is still
    // empty, connect can be called again.
    const auto fail = [this](ChannelError error, const char* reason) {
        state_ = State::Failed{reason};
        return std::unexpected(error);
    };
    if (const auto fits = UnixSocket::checkPath(socketPath); !fits) {
        return fail(fits.error(), "socket path too long");
    }
    FileDescriptor socket = UnixSocket::open();
    if (!socket) {
        return fail(ChannelError::ConnectFailed{errno}, "socket() failed");
    }
    if (const auto connected = UnixSocket::connect(socket, socketPath); !connected) {
        return fail(connected.error(), "connect() failed");
    }

    socket_ = std::move(socket);
    readable_ = std::make_unique<QSocketNotifier>(socket_.get(), QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { readAvailable(); });
    writable_ = std::make_unique<QSocketNotifier>(socket_.get(), QSocketNotifier::Write);
    // An idle socket is nearly always writable, so the notifier is enabled only while bytes are
    // waiting; otherwise it would fire on each turn of the loop.
    writable_->setEnabled(false);
    // A connection that has broken meanwhile is for the reading side to report.
    QObject::connect(writable_.get(), &QSocketNotifier::activated, [this] { std::ignore = writePending(); });
    state_ = State::Connected{};
    qCInfo(Log::controlIPC, "control channel connected");
    return {};
}

std::optional<qint64> ControlChannel::listenerProcessID() const {
    return socket_ ? UnixSocket::listenerProcessID(socket_) : std::nullopt;
}

void ControlChannel::disconnect() {
    // With no connection to close, a Failed or Idle state just becomes Disconnected and ended_
    // stays silent.
    if (!socket_) {
        state_ = State::Disconnected{};
        return;
    }
    end(State::Disconnected{});
    qCInfo(Log::controlIPC, "control channel disconnected");
}

std::expected<std::uint64_t, ControlChannel::ChannelError> ControlChannel::send(const ControlCommand& command) {
    if (!socket_) {
        return std::unexpected(ChannelError::NotConnected{});
    }
    // The number is used up even if encoding or writing fails, and it is not reset with the
    // connection, so an identifier is not handed out twice.
    const std::uint64_t id = nextRequestID_++;
    const auto frame = FrameCodec::encode(command.envelope(id).encoded());
    if (!frame) {
        return std::unexpected(frame.error());
    }
    // Checked before appending, so a refused command leaves the queue as it was and no part of its
    // frame reaches the engine.
    if (unwritten_.size() + frame->size() > mostUnwrittenBytes) {
        return std::unexpected(ChannelError::WriteFailed{ENOBUFS});
    }
    unwritten_.append(*frame);
    if (const auto written = writePending(); !written) {
        return std::unexpected(written.error());
    }
    qCDebug(Log::controlIPC, "sent %s id=%llu", command.wireType(), static_cast<unsigned long long>(id));
    return id;
}

// Sends what the socket accepts and keeps the rest in order: of 100 queued bytes with 60 taken, 40
// stay and the notifier is switched on. A full socket or an interrupted call returns -1, which
// removes nothing and is no error. A real failure empties the queue, which also switches the
// notifier off, so it does not keep firing on a broken socket. MSG_NOSIGNAL turns a closed peer
// into an error instead of a SIGPIPE.
std::expected<void, ControlChannel::ChannelError> ControlChannel::writePending() {
    const ssize_t count = ::send(socket_.get(), unwritten_.constData(), unwritten_.size(), MSG_NOSIGNAL);
    const int error = errno;
    const bool failed = count < 0 && error != EAGAIN && error != EINTR;
    unwritten_.remove(0, failed ? unwritten_.size() : std::max<ssize_t>(count, 0));
    writable_->setEnabled(!unwritten_.isEmpty());
    if (failed) {
        return std::unexpected(ChannelError::WriteFailed{error});
    }
    return {};
}

void ControlChannel::readAvailable() {
    std::array<char, readSize> block;
    const ssize_t count = ::recv(socket_.get(), block.data(), block.size(), 0);
    if (count == 0) {
        qCInfo(Log::controlIPC, "helper closed the control channel");
        return end(State::Disconnected{});
    }
    if (count < 0) {
        // These two mean that there is nothing to read at the moment, so the connection stays up.
        if (const int error = errno; error != EAGAIN && error != EINTR) {
            qCCritical(Log::controlIPC, "control read failed (errno %d)", error);
            end(State::Failed{"read failed"});
        }
        return;
    }
    decoder_.append({block.data(), count});
    // Handling a frame can end the connection and reset the decoder, so the socket is tested again
    // before the next frame is taken.
    while (socket_) {
        const auto frame = decoder_.nextFrame();
        if (!frame) {
            qCCritical(Log::controlIPC, "control framing error; dropping connection");
            return end(State::Failed{"framing error"});
        }
        if (!frame->has_value()) {
            return;
        }
        handleFrame(**frame);
    }
}

// A bad payload costs just that message, since the framing around it is intact. Invalid JSON or
// another protocol version ends the connection.
void ControlChannel::handleFrame(const QByteArray& frame) {
    const auto event = ControlDecoder::event(frame);
    if (!event) {
        return event.error().match(
            [](const ControlProtocolError::BadPayload&) {
                qCCritical(Log::controlIPC, "discarding a malformed control message payload");
            },
            [this](ControlProtocolError::MalformedJSON) {
                qCCritical(Log::controlIPC, "control message was not valid JSON; dropping connection");
                end(State::Failed{"malformed message"});
            },
            [this](ControlProtocolError::VersionMismatch error) {
                qCCritical(Log::controlIPC, "helper protocol v%u unsupported (app speaks v%u)", error.received,
                           error.supported);
                // Sent before end, so that listeners learn the cause ahead of the closing state.
                events_.send(ControlEvent::EngineFailed{
                    CorvaneError::ProtocolVersionUnsupported{error.received, error.supported}});
                end(State::Failed{"protocol version mismatch"});
            });
    }
    const auto* unknown = event->as<ControlEvent::Unknown>();
    if (!unknown) {
        events_.send(*event);
        return;
    }
    // The set outlives the connection, so reconnecting neither repeats these lines nor raises the
    // limit.
    if (loggedUnknownTypes_.size() >= mostUnknownTypes) {
        return;
    }
    // Cut before the lookup, so types that agree in their first 64 characters are logged once and
    // memory stays bounded.
    const QString type = leadingCharacters(unknown->type, loggedTypeLength);
    if (loggedUnknownTypes_.insert(type).second) {
        qCInfo(Log::controlIPC, "ignoring unknown message type %s", qUtf8Printable(type));
        if (loggedUnknownTypes_.size() == mostUnknownTypes) {
            qCInfo(Log::controlIPC, "further unknown message types are ignored without a word");
        }
    }
}

// The notifiers go before the descriptor, since they must not watch a number that is closed or
// reused. Dropping half-read and unsent bytes keeps them out of the next connection. state_ is set
// before the announcement, so a listener that asks for state() sees the same outcome.
void ControlChannel::end(State state) {
    readable_.reset();
    writable_.reset();
    socket_.reset();
    decoder_.reset();
    unwritten_.clear();
    state_ = std::move(state);
    ended_.send(state_);
}

} // namespace larkmoor
