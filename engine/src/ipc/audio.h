#pragma once

#include "base/async/spawn.h"
#include "base/bytes.h"
#include "ipc/socket.h"

#include <atomic>

namespace corvane::ipc {

/// The PCM on the audio socket.
struct StreamFormat {
    enum class Samples : std::uint8_t { S16le = 0, F32le = 1 };

    Samples sample_format = Samples::S16le;
    std::uint32_t sample_rate = 44'100;
    std::uint8_t channels = 2;

    std::string_view sample_name() const { return sample_format == Samples::S16le ? "s16le" : "f32le"; }
    std::size_t frame_size() const { return channels * (sample_format == Samples::S16le ? 2U : 4U); }
};

struct AudioTransportStats {
    /// Frames written while no consumer was attached.
    std::atomic<std::uint64_t> frames_discarded = 0;
};

/// Writes packets to whichever consumer is attached. Copies share it and the packet sequence.
class AudioWriter {
public:
    const StreamFormat& format() const;

    /// Writes one packet, blocking until the consumer has taken it: the player's back-pressure.
    /// False when there is no consumer and the frames were discarded.
    base::Result<bool> write_frames(base::ByteView pcm) const;

    /// Tells the consumer that what it holds is obsolete. Safe from any thread and never blocks: if the
    /// socket is busy, the mark goes out later, but before any later PCM. False without a consumer.
    base::Result<bool> write_discontinuity() const;

    /// How many marks have been asked for, with a consumer or without: PCM made before the last of them is obsolete.
    std::uint64_t discontinuities() const;

private:
    friend class AudioTransport;
    struct Shared;
    explicit AudioWriter(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<Shared> shared_;
};

/// The audio socket. While it exists, each new connection replaces the consumer before it; its end
/// wakes a blocked writer. Belongs to the runtime's thread.
class AudioTransport {
public:
    static base::Result<std::unique_ptr<AudioTransport>> bind(const std::filesystem::path& path, StreamFormat format);
    ~AudioTransport();

    AudioWriter writer() const { return AudioWriter(shared_); }

private:
    AudioTransport(SocketListener listener, StreamFormat format);
    base::Task<base::Result<>> accept_one();
    base::Task<> accept_consumers();
    base::Task<> report_discards();

    SocketListener listener_;
    std::shared_ptr<AudioWriter::Shared> shared_;
    base::TaskHandle<> accepting_;
    base::TaskHandle<> reporting_;
};

} // namespace corvane::ipc
