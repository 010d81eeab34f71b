#include "ipc/audio.h"

#include "base/async/runtime.h"
#include "base/log.h"

#include <sys/socket.h>
#include <sys/uio.h>

namespace corvane::ipc {
namespace {

using namespace std::chrono_literals;
using base::Error;
using base::fail;
using base::Result;
using base::Task;

constexpr base::Logger logger{"corvane::ipc::audio"};
constexpr std::uint16_t packet_version = 1;
constexpr std::size_t max_packet_frames = 65'536;
// No flush reaches what sits in the socket. The kernel doubles this, to at most 93 ms of audio.
// With less it would cut each of the player's packets in two, and wake the consumer for both parts.
constexpr int send_buffer_size = 8'320;

struct Consumer {
    base::Descriptor socket;
};

/// Sends `head` and then `body` in one call where the socket takes both, so that the consumer wakes once for them and
/// nothing is copied to join them.
Result<> send_all(const Consumer& consumer, base::ByteView head, base::ByteView body = {}, int flags = 0) {
    while (!head.empty() || !body.empty()) {
        std::array pieces{iovec{const_cast<std::uint8_t*>(head.data()), head.size()},
                          iovec{const_cast<std::uint8_t*>(body.data()), body.size()}};
        const msghdr message{.msg_iov = pieces.data(), .msg_iovlen = pieces.size()};
        const auto count = sendmsg(consumer.socket.get(), &message, flags | MSG_NOSIGNAL);
        if (count < 0) {
            if (errno != EINTR) {
                return fail(Error::from_errno());
            }
            continue;
        }
        const std::size_t from_head = std::min(static_cast<std::size_t>(count), head.size());
        head = head.subspan(from_head);
        body = body.subspan(static_cast<std::size_t>(count) - from_head);
    }
    return {};
}

} // namespace

struct AudioWriter::Shared {
    const StreamFormat format;
    AudioTransportStats stats;
    /// Held for a whole write: the player of a lost session may still be blocked in one when the next begins.
    std::mutex turn;
    /// Guards what follows and the consumer's flags. Never held while blocked on the socket.
    std::mutex mutex;
    std::shared_ptr<Consumer> consumer;
    std::uint64_t sequence = 0;
    /// A write is under way, with the lock released while it blocks. It may go on to a consumer that replaces
    /// the one it began with.
    bool writing = false;
    /// Whichever consumer gets the next PCM gets this mark before it.
    bool owed_discontinuity = false;
    std::atomic<std::uint64_t> discontinuities = 0;

    base::Bytes header(std::size_t frames) const {
        return base::concat(base::as_bytes("ARFA"), base::le_bytes(packet_version),
                            base::ByteArray<2>{std::to_underlying(format.sample_format), format.channels},
                            base::le_bytes(format.sample_rate), base::le_bytes(static_cast<std::uint32_t>(frames)),
                            base::le_bytes(sequence));
    }

    /// Sends a packet, blocking with the lock released.
    Result<> send_packet(std::unique_lock<std::mutex>& lock, Consumer& to, base::ByteView pcm) {
        const auto head = header(pcm.size() / format.frame_size());
        ++sequence;
        lock.unlock();
        auto sent = send_all(to, head, pcm);
        lock.lock();
        return sent;
    }

    Result<> send_owed_discontinuity(std::unique_lock<std::mutex>& lock, Consumer& to) {
        while (std::exchange(owed_discontinuity, false)) {
            if (auto sent = send_packet(lock, to, {}); !sent) {
                owed_discontinuity = true;
                return sent;
            }
        }
        return {};
    }

    Result<> send_frames(std::unique_lock<std::mutex>& lock, Consumer& to, bool mark_ahead, base::ByteView pcm) {
        if (mark_ahead) {
            TRY(send_packet(lock, to, {}));
        }
        TRY(send_packet(lock, to, pcm));
        return send_owed_discontinuity(lock, to);
    }

    /// False when there is no consumer and the frames were discarded.
    Result<bool> write_frames(std::unique_lock<std::mutex>& lock, base::ByteView pcm) {
        // A mark owed from before goes ahead of this PCM, and one asked for while it goes out comes after it,
        // whichever consumer that turns out to be.
        const bool mark_ahead = std::exchange(owed_discontinuity, false);
        // A write that fails because its consumer was replaced goes to the new one instead.
        while (const auto to = consumer) {
            const auto sent = send_frames(lock, *to, mark_ahead, pcm);
            if (sent) {
                return true;
            }
            if (consumer == to) {
                logger.warn("audio consumer write failed; dropping the connection");
                consumer = nullptr;
                owed_discontinuity = owed_discontinuity || mark_ahead;
                return fail(sent.error());
            }
        }
        owed_discontinuity = owed_discontinuity || mark_ahead;
        stats.frames_discarded += pcm.size() / format.frame_size();
        return false;
    }

    void replace_consumer(std::shared_ptr<Consumer> next) {
        const std::scoped_lock lock(mutex);
        if (const auto previous = std::exchange(consumer, std::move(next))) {
            shutdown(previous->socket.get(), SHUT_RDWR);
        }
    }
};

const StreamFormat& AudioWriter::format() const {
    return shared_->format;
}

Result<bool> AudioWriter::write_frames(base::ByteView pcm) const {
    const std::size_t frame_size = format().frame_size();
    if (frame_size == 0 || pcm.size() % frame_size != 0) {
        return fail(Error::failed_precondition("PCM payload is not a whole number of frames"));
    }
    if (pcm.size() / frame_size > max_packet_frames) {
        return fail(Error::failed_precondition("PCM packet exceeds the frame-count limit"));
    }
    if (pcm.empty()) {
        return true;
    }
    const std::scoped_lock turn(shared_->turn);
    std::unique_lock lock(shared_->mutex);
    shared_->writing = true;
    auto written = shared_->write_frames(lock, pcm);
    shared_->writing = false;
    return written;
}

std::uint64_t AudioWriter::discontinuities() const {
    return shared_->discontinuities;
}

Result<bool> AudioWriter::write_discontinuity() const {
    const std::scoped_lock lock(shared_->mutex);
    ++shared_->discontinuities;
    const auto consumer = shared_->consumer;
    if (!consumer) {
        return false;
    }
    shared_->owed_discontinuity = true;
    if (shared_->writing) {
        return true;
    }
    // A Unix socket takes so few bytes whole or not at all.
    const auto sent = send_all(*consumer, shared_->header(0), {}, MSG_DONTWAIT);
    if (sent) {
        ++shared_->sequence;
        shared_->owed_discontinuity = false;
    } else if (const bool full = sent.error().kind == base::ErrorKind::Cancelled; !full) {
        logger.warn("audio discontinuity write failed; dropping the connection");
        shared_->consumer = nullptr;
        return fail(sent.error());
    }
    return true;
}

Result<std::unique_ptr<AudioTransport>> AudioTransport::bind(const std::filesystem::path& path, StreamFormat format) {
    auto listener = TRY(SocketListener::bind(path, "audio"));
    logger.info("audio socket listening");
    return std::unique_ptr<AudioTransport>(new AudioTransport(std::move(listener), format));
}

AudioTransport::AudioTransport(SocketListener listener, StreamFormat format)
    : listener_(std::move(listener)),
      shared_(std::make_shared<AudioWriter::Shared>(format)),
      accepting_(accept_consumers()),
      reporting_(report_discards()) {}

AudioTransport::~AudioTransport() {
    shared_->replace_consumer(nullptr);
}

Task<Result<>> AudioTransport::accept_one() {
    auto socket = CO_TRY(co_await listener_.accept());
    if (setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, &send_buffer_size, sizeof send_buffer_size) != 0) {
        co_return fail(Error::from_errno());
    }
    shared_->replace_consumer(std::make_shared<Consumer>(std::move(socket)));
    logger.info("audio consumer connected");
    co_return {};
}

Task<> AudioTransport::accept_consumers() {
    for (;;) {
        // What can fail on a listening socket is a shortage of descriptors or memory, which passes.
        if (const auto accepted = co_await accept_one(); !accepted) {
            logger.warn("could not accept an audio consumer: {}", accepted.error().message);
            co_await base::sleep_for(500ms);
        }
    }
}

Task<> AudioTransport::report_discards() {
    for (std::uint64_t reported = 0;;) {
        co_await base::sleep_for(10s);
        if (const std::uint64_t total = shared_->stats.frames_discarded; total > reported) {
            logger.warn("{} PCM frames discarded with no consumer attached", total - reported);
            reported = total;
        }
    }
}

} // namespace corvane::ipc
