#include "output.h"

#include "base/blocking_queue.h"
#include "base/log.h"
#include "base/thread.h"

#include <utility>

namespace castora_playback {
namespace {

constexpr base::Logger logger{"castora_playback::player"};

} // namespace

/// All that the thread touches, shared so that it can outlive the `Output`.
class Output::Worker {
public:
    Worker(VolumeGetter volume, std::uint64_t report_interval, base::Sender<std::pair<std::uint64_t, Report>> reports)
        : volume_(std::move(volume)), report_interval_(report_interval), reports_(std::move(reports)) {}

    base::BlockingQueue<Order> orders;

    void run(std::unique_ptr<Sink> sink) {
        sink_ = std::move(sink);
        while (const auto order = orders.pop()) {
            carry_out(*order);
        }
        sink_.reset();
    }

private:
    void carry_out(const Order& order) {
        // What the sink holds is the end of what was played, whatever is asked for next.
        if (order.finished) {
            sink_->finish();
            return;
        }
        // Starting the sink sets its output playing, which a pause may have overtaken while a write was blocked.
        if (order.sink_running && order.superseded.stop_requested()) {
            return;
        }
        if (const auto switched = switch_sink(order.sink_running); !switched) {
            reports_.send({order.number, switched.error()});
        } else if (order.packets) {
            pump(order);
        }
    }

    SinkResult switch_sink(bool running) {
        if (running && !sink_running_) {
            TRY(sink_->start());
        } else if (!running && sink_running_) {
            if (const auto stopped = sink_->stop(); !stopped) {
                logger.warn("could not stop the sink: {}", stopped.error());
            }
        }
        sink_running_ = running;
        return {};
    }

    void pump(const Order& order) {
        const std::stop_token superseded = order.superseded.get_token();
        std::uint64_t reported = order.packets->position() / report_interval_;
        bool began = false;
        while (true) {
            // A cut may come between the taking of a packet and its write, and must not claim it.
            sink_->before_packet();
            auto item = order.packets->pop(superseded);
            if (!item) {
                return;
            }
            if (PacketQueue::is_last(*item)) {
                if (*item) {
                    reports_.send({order.number, Ended{sink_->unplayed()}});
                } else {
                    reports_.send({order.number, BrokeOff{item->error()}});
                }
                return;
            }
            // Before the write, which may last as long as the packet sounds.
            if (!std::exchange(began, true)) {
                reports_.send({order.number, Began{}});
            }
            if (const auto written = write(**item); !written) {
                reports_.send({order.number, written.error()});
                return;
            }
            const std::uint64_t reached = order.packets->position() / report_interval_;
            if (std::exchange(reported, reached) != reached) {
                reports_.send({order.number, Progressed{sink_->unplayed(), order.packets->position()}});
            }
        }
    }

    SinkResult write(AudioPacket& packet) {
        if (const double factor = volume_(); factor != 1) {
            for (double& sample : packet.samples) {
                sample *= factor;
            }
        }
        return sink_->write(packet, Converter());
    }

    const VolumeGetter volume_;
    const std::uint64_t report_interval_;
    const base::Sender<std::pair<std::uint64_t, Report>> reports_;
    std::unique_ptr<Sink> sink_;
    bool sink_running_ = false;
};

Output::Output(SinkBuilder build_sink, VolumeGetter volume, std::uint64_t report_interval)
    : reports_(base::make_channel<std::pair<std::uint64_t, Report>>()),
      worker_(std::make_shared<Worker>(std::move(volume), report_interval, reports_.sender)) {
    auto thread = base::start_thread(
        "player-output", [worker = worker_, build = std::move(build_sink)]() mutable { worker->run(build()); });
    if (!thread) {
        base::panic("failed to spawn thread");
    }
    thread->detach();
}

Output::~Output() {
    stop();
    worker_->orders.close();
}

void Output::play(std::shared_ptr<PacketQueue> packets) {
    give(true, std::move(packets));
}

void Output::idle() {
    give(order_.sink_running, nullptr);
}

void Output::stop() {
    give(false, nullptr);
}

void Output::finish() {
    give(order_.sink_running, nullptr, true);
}

base::Task<Output::Report> Output::next_report() {
    while (true) {
        auto [order, report] = *co_await reports_.receiver.recv();
        if (order == order_.number) {
            co_return report;
        }
    }
}

void Output::give(bool sink_running, std::shared_ptr<PacketQueue> packets, bool finished) {
    order_.superseded.request_stop();
    order_ = {
        .number = order_.number + 1, .sink_running = sink_running, .packets = std::move(packets), .finished = finished};
    worker_->orders.push(order_);
}

} // namespace castora_playback
