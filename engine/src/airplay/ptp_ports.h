#pragma once

#include "airplay/errors.h"
#include "airplay/ptp.h"
#include "airplay/stop_flag.h"

#include <thread>

namespace corvane::airplay {

/// The process's hold on UDP 319 and 320, which hands every datagram to the current session's tracker.
/// Safe from any thread.
class PtpPorts {
public:
    /// The first call starts acquiring the ports. Once held, they are kept until the process ends.
    static PtpPorts& shared();
    ~PtpPorts();

    /// Blocks while another process holds a port, for at most `limit`.
    Result<void, AirPlayError> wait_until_ready(Duration limit);

    /// Replaces the tracker, and joins the PTP group on the interface with that address.
    void attach(std::weak_ptr<ClockTracker> tracker, const std::string& interface);
    void detach();

private:
    enum class State { Waiting, Denied, Ready };

    PtpPorts();
    void acquire();
    bool try_to_bind();
    void note_failure(std::uint16_t port, std::error_code error);
    void read(UdpSocket& socket);
    void join_group(const std::string& interface);

    StopFlag stopping_;
    std::mutex mutex_;
    std::condition_variable state_changed_;
    std::optional<State> state_;
    std::vector<UdpSocket> sockets_;
    std::weak_ptr<ClockTracker> tracker_;
    std::optional<std::string> joined_interface_;
    std::vector<std::jthread> readers_;
    std::jthread acquirer_;
};

} // namespace corvane::airplay
