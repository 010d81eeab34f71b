#pragma once

#include "base/async/channel.h"
#include "castora_playback/audio_backend.h"
#include "castora_playback/mixer.h"
#include "packet_queue.h"

#include <stop_token>
#include <variant>

namespace castora_playback {

/// The thread that owns the sink and feeds it. A sink can block for as long as its consumer is paused, so no call here
/// waits for that thread, not even the destructor; a packet that is already being written still goes out.
class Output {
public:
    /// The first packet of the order is going to the sink.
    struct Began {};
    /// Another `report_interval` of the track has gone to the sink.
    struct Progressed {
        /// How long the sink will take to play what it has been given, if it keeps count. Like `Ended::unplayed`.
        std::optional<base::Duration> unplayed;
        /// Where in the track the sink was when it counted. The output may have taken more before the report is read.
        std::uint64_t counted_at = 0;
    };
    struct Ended {
        /// How long the sink will take to play the last of the track, if it keeps count. It goes with a report that
        /// crosses threads at once, and the output thread does not keep the runtime's time.
        std::optional<base::Duration> unplayed;
    };
    struct BrokeOff {
        base::Error error;
    };
    /// After anything but `Began` and `Progressed` the output idles.
    using Report = std::variant<Began, Progressed, Ended, BrokeOff, SinkError>;

    Output(SinkBuilder build_sink, VolumeGetter volume, std::uint64_t report_interval);
    ~Output();

    /// Starts the sink if need be and writes these packets. Reports stop with the next order.
    void play(std::shared_ptr<PacketQueue> packets);
    /// Takes no more packets, and leaves the sink as it is.
    void idle();
    /// Takes no more packets, and stops the sink.
    void stop();
    /// Takes no more packets, and leaves the sink running once it has finished: nothing follows what it has had.
    void finish();

    /// The next report on the current order.
    base::Task<Report> next_report();

private:
    struct Order {
        std::uint64_t number = 0;
        bool sink_running = false;
        std::shared_ptr<PacketQueue> packets;
        bool finished = false;
        std::stop_source superseded;
    };
    class Worker;

    void give(bool sink_running, std::shared_ptr<PacketQueue> packets, bool finished = false);

    base::Channel<std::pair<std::uint64_t, Report>> reports_;
    std::shared_ptr<Worker> worker_;
    Order order_;
};

} // namespace castora_playback
