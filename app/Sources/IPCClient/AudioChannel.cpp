/*
 * Moves the engine's PCM from a Unix socket into the ring buffer on a thread of its own. start
 * opens the connection and launches the reader, which loops through readUntilEnd, deliverFrames
 * and deliver, then closes the socket in endConnection. The mutex guards the socket, the stop
 * flag, the metrics and the frame error, while format_ belongs to the reader between its launch
 * and its join. Callbacks and ring writes happen with the mutex released, so a callback may ask
 * for metrics and stop can take the lock while the reader is blocked.
 */
#include "IPCClient/AudioChannel.h"

#include "Diagnostics/Log.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace larkmoor {

namespace {

// One of the engine's packets. A discontinuity waits behind whatever has been read but does not fit into the ring yet,
// so reading more would let more old audio be heard after a skip.
constexpr std::size_t readSize = 8'192;

} // namespace

QString AudioChannel::ChannelError::description() const {
    return match([](SocketPathTooLong) { return "The audio socket path is too long."; },
                 [](ConnectFailed) { return "Could not connect to the playback engine's audio channel."; },
                 [](AlreadyRunning) { return "The audio channel is already running."; });
}

AudioChannel::AudioChannel(PCMRingBuffer& buffer, Callbacks callbacks)
    : buffer_(buffer), callbacks_(std::move(callbacks)) {}

// A feed that ended by itself has already let go of its socket, so stop is skipped and the ring
// stays open. Its thread still has to be joined, because destroying a joinable std::thread
// terminates the program.
AudioChannel::~AudioChannel() {
    if (metrics().isConnected) {
        stop();
    }
    joinReader();
}

std::expected<void, AudioChannel::ChannelError> AudioChannel::start(const QString& socketPath) {
    if (metrics().isConnected) {
        return std::unexpected(ChannelError::AlreadyRunning{});
    }
    // A reader that ended without stop is still joinable, and assigning a new thread over it would
    // terminate the program. Joining it also leaves format_ free to be reset below.
    joinReader();
    buffer_.reopen();

    if (const auto fits = UnixSocket::checkPath(socketPath); !fits) {
        return std::unexpected(fits.error());
    }
    FileDescriptor socket = UnixSocket::open();
    if (!socket) {
        return std::unexpected(ChannelError::ConnectFailed{errno});
    }
    if (const auto connected = UnixSocket::connect(socket, socketPath); !connected) {
        return std::unexpected(connected.error());
    }
    ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) & ~O_NONBLOCK);
    qCInfo(Log::audioIPC, "audio channel connected");

    // Held until reader_ is assigned, so a feed that ends at once cannot clear socket_ while it is
    // still being set up.
    const std::lock_guard lock(mutex_);
    socket_ = std::move(socket);
    shouldStop_ = false;
    format_.reset();
    frameError_.reset();
    // The reader gets the descriptor by value and can block in read without holding the mutex.
    reader_ = std::thread([this, descriptor = socket_.get()] {
        ::pthread_setname_np(::pthread_self(), "audio.read");
        readUntilEnd(descriptor);
        endConnection();
    });
    return {};
}

void AudioChannel::stop() {
    {
        const std::lock_guard lock(mutex_);
        // Set before the shutdown, so the woken reader takes the end for a requested one and
        // onEnded is not called.
        shouldStop_ = true;
        if (socket_) {
            // Unlike closing, this wakes a blocked read.
            ::shutdown(socket_.get(), SHUT_RDWR);
        }
    }
    // The reader may be waiting in a ring write instead of a socket read, where the socket's
    // shutdown does not reach it. The ring therefore has to be shut down before the join.
    buffer_.shutdown();
    joinReader();
    qCInfo(Log::audioIPC, "audio channel stopped");
}

AudioChannel::Metrics AudioChannel::metrics() const {
    const std::lock_guard lock(mutex_);
    Metrics metrics = metrics_;
    // Taken from the socket at the time of the call, while the counters carry on from one
    // connection to the next.
    metrics.isConnected = static_cast<bool>(socket_);
    return metrics;
}

std::optional<AudioFrameError> AudioChannel::frameError() const {
    const std::lock_guard lock(mutex_);
    return frameError_;
}

void AudioChannel::readUntilEnd(int socket) {
    AudioFrameDecoder decoder;
    std::vector<std::byte> block(readSize);
    do {
        const ssize_t count = TEMP_FAILURE_RETRY(::read(socket, block.data(), block.size()));
        // Saved at once, since locking or logging may overwrite errno.
        const int error = errno;
        // Tested before the count, because the shutdown in stop makes read return 0, which would
        // otherwise be logged as the helper closing.
        if (isStopping()) {
            return;
        }
        if (count == 0) {
            qCInfo(Log::audioIPC, "helper closed the audio channel");
            return;
        }
        if (count < 0) {
            qCCritical(Log::audioIPC, "audio read failed (errno %d)", error);
            return;
        }
        // A read may end in the middle of a frame; the decoder lives as long as the connection, so
        // the next block continues it.
        decoder.append(std::span(block).first(static_cast<std::size_t>(count)));
    } while (deliverFrames(decoder));
}

// An error from the decoder ends the feed, an empty result asks for more bytes, and a frame is
// delivered before the next is taken.
bool AudioChannel::deliverFrames(AudioFrameDecoder& decoder) {
    while (true) {
        const auto frame = decoder.nextFrame();
        if (!frame) {
            qCCritical(Log::audioIPC, "audio stream is malformed; dropping the connection");
            const std::lock_guard lock(mutex_);
            frameError_ = frame.error();
            return false;
        }
        if (!frame->has_value()) {
            return true;
        }
        if (!deliver(**frame)) {
            return false;
        }
    }
}

bool AudioChannel::deliver(const DecodedAudioFrame& frame) {
    // Returns before the format and the ring are touched, so audio that follows in the same format
    // is not counted as a format change.
    if (frame.header.isDiscontinuity()) {
        callbacks_.onDiscontinuity();
        const std::lock_guard lock(mutex_);
        ++metrics_.packetsReceived;
        return true;
    }
    // format_ is empty after start, so the first audio counts as a change: packets in formats A,
    // A, B add two.
    const bool formatChanged = std::exchange(format_, frame.header.format) != frame.header.format;
    {
        const std::lock_guard lock(mutex_);
        metrics_.formatChanges += formatChanged ? 1 : 0;
        ++metrics_.packetsReceived;
        metrics_.framesReceived += frame.header.frameCount;
        metrics_.missedPackets += frame.missedPackets;
    }
    if (formatChanged) {
        callbacks_.onFormat(frame.header.format);
    }
    // A refused write ends the feed but leaves frameError_ empty, which tells it apart from a bad
    // header.
    return buffer_.write(frame.payload);
}

void AudioChannel::endConnection() {
    {
        const std::lock_guard lock(mutex_);
        socket_.reset();
        if (shouldStop_) {
            return;
        }
    }
    qCCritical(Log::audioIPC, "the audio feed ended on its own");
    callbacks_.onEnded();
}

bool AudioChannel::isStopping() const {
    const std::lock_guard lock(mutex_);
    return shouldStop_;
}

void AudioChannel::joinReader() {
    if (reader_.joinable()) {
        reader_.join();
    }
}

} // namespace larkmoor
