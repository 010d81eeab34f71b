#pragma once

#include "airplay/conductor.h"
#include "airplay/crypto.h"

namespace corvane::airplay {

/// The audio connection to one receiver.
struct DataLeg {
    std::string name;
    Cipher cipher;
    TcpStream connection;
    /// Set once the stream goes on without this receiver. Safe from any thread.
    std::shared_ptr<const std::atomic<bool>> left_out = std::make_shared<std::atomic<bool>>(false);
    /// Sealed packets that wait to be written together.
    Bytes outbox{};
    /// Whether its connection has been closed since it was left out.
    bool closed = false;

    bool takes_audio() const { return !*left_out; }
};

/// Moves audio from the queue to the receivers, keeping up to two seconds ahead of what is heard.
class Pump {
public:
    /// What one turn did.
    enum class Turn { Sent, Idle, MustWait };

    Pump(SessionContext& session, SharedTimeline& timeline, ReportQueue& reports, std::vector<DataLeg> legs);

    /// Returns when the session stops, the queue closes or a receiver fails, and closes both queues.
    /// The result is the number of chunks that were never sent.
    std::uint64_t run(const SessionClock& clock);

    /// Makes at most one packet, and writes those that are due. The error ends the stream.
    Result<Turn, std::string> turn(std::optional<NetworkTime> time);

    /// Ends a write that waits for a receiver. Safe from any thread.
    void interrupt();

    /// The first packet that some receiver has not confirmed, and so cannot have played. Only once `run` has
    /// returned.
    Position delivered() const;

private:
    Result<Turn, std::string> produce(const Timeline& state, std::optional<NetworkTime> time);
    Result<void, std::string> write_outboxes();
    void flush(std::uint64_t generation);
    void report_behind(const Timeline& state, std::int32_t frames);
    bool fetch(Duration patience);
    void drop();
    Result<Turn, std::string> send(ByteView pcm, std::uint64_t chunks_taken);

    SessionContext& session_;
    SharedTimeline& timeline_;
    ReportQueue& reports_;
    std::vector<DataLeg> legs_;
    /// Out of the queue, not yet counted as taken.
    std::optional<PcmChunk> fetched_;
    std::uint64_t flush_generation_ = 0;
    std::uint64_t nonce_counter_ = 0;
    std::optional<NetworkTime> reported_anchor_;
    std::size_t packets_in_outbox_ = 0;
    /// The length of every record, as frames go out uncompressed.
    std::size_t record_bytes_ = 0;
};

} // namespace corvane::airplay
