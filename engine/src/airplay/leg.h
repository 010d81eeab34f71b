#pragma once

#include "airplay/leg_setup.h"
#include "airplay/pump.h"
#include "airplay/stop_flag.h"

#include <functional>
#include <thread>

namespace corvane::airplay {

/// Is told each volume, in dB, that a receiver reports. Runs on that receiver's event thread, so it must
/// not block, and is not called once the session is gone.
using VolumeListener = std::function<void(float decibels)>;

/// One receiver of a running session, with a thread that keeps it alive and one that answers its events.
class Leg {
public:
    Leg(SessionContext& session, OpenedLeg opened, VolumeListener on_volume);
    /// The session must be stopping.
    ~Leg() { interrupt(); }

    const std::string& host() const { return opened_.host; }
    bool is_member() const { return opened_.member; }
    std::uint16_t data_port() const { return opened_.data_port; }
    ControlLink& link() const { return *opened_.link; }

    /// Blocks while it opens the audio connection.
    IoResult<DataLeg> connect_data() const;

    /// Keeps the receiver alive until it sends TEARDOWN, waiting at most `limit` for its turn and for the reply.
    void tear_down(Duration limit);
    /// Takes it out of the stream, which plays on without it, and tears it down. Blocks briefly.
    void leave_out();
    /// Safe from any thread.
    bool is_left_out() const { return *left_out_; }
    /// Ends the control and event connections, and with them whatever waits on either.
    void interrupt();

private:
    void keep_alive();
    void answer_events();

    SessionContext& session_;
    OpenedLeg opened_;
    VolumeListener on_volume_;
    /// Shared with its audio connection, which the pump then leaves alone.
    std::shared_ptr<std::atomic<bool>> left_out_ = std::make_shared<std::atomic<bool>>(false);
    /// Ends the keep-alive, which outlives the session's stop so that a receiver is never left unattended
    /// while another is being torn down.
    StopFlag retired_;
    std::jthread keep_alive_thread_;
    std::jthread event_thread_;
};

/// Commands every leg of a session, each through its control link.
class Links final : public Receivers {
public:
    explicit Links(std::deque<Leg>& legs) : legs_(legs) {}

    std::size_t count() const override { return legs_.size(); }
    Refusals command(std::string_view method, const plist::Value& body, std::span<const std::size_t> to) override;
    void leave_out(std::size_t receiver) override { legs_.at(receiver).leave_out(); }

private:
    std::deque<Leg>& legs_;
};

} // namespace corvane::airplay
