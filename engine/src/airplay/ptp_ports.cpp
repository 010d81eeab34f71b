/*
 * Holds the two PTP ports for the process and feeds what arrives there to the attached tracker. A
 * thread started by the constructor retries until both ports are bound, then starts one reader
 * thread per socket. The mutex guards the state, the tracker and the joined interface, which
 * callers and threads share; wait_until_ready follows the state through the condition variable.
 */
#include "airplay/ptp_ports.h"

#include "airplay/spawn.h"
#include "platform/low_ports.h"

namespace corvane::airplay {
namespace {

using namespace std::chrono_literals;

constexpr base::Logger logger{"corvane::airplay::ptp_ports"};
constexpr std::array<std::uint16_t, 2> ports{319, 320};
constexpr auto multicast_group = "224.0.1.129";
constexpr auto retry_interval = 500ms;

} // namespace

PtpPorts& PtpPorts::shared() {
    static PtpPorts instance;
    return instance;
}

// The thread uses the other members at once, so acquirer_ has to stay the last one declared,
// initialised after them.
PtpPorts::PtpPorts() : acquirer_(spawn("airplay-ptp-ports", "ptp port acquisition", [this] { acquire(); })) {}

// Joining the acquirer first ensures that no socket or reader is added during the loop. Readers
// wait in receive without a deadline, so the flag alone would not wake them. They are joined as
// readers_ is destroyed, before the sockets they refer to.
PtpPorts::~PtpPorts() {
    stopping_.set();
    acquirer_.join();
    for (auto& socket : sockets_) {
        socket.interrupt();
    }
}

// The first wait, for the outcome of the first attempt, is not covered by `limit`. Denied is
// reported at once, though acquire() keeps trying and a later call may succeed.
Result<void, AirPlayError> PtpPorts::wait_until_ready(Duration limit) {
    std::unique_lock lock(mutex_);
    state_changed_.wait(lock, [this] { return state_.has_value(); });
    if (!state_changed_.wait_for(lock, limit, [this] { return state_ != State::Waiting; })) {
        return fail(AirPlayError::clock_ports_busy());
    }
    if (state_ == State::Denied) {
        return fail(AirPlayError::clock_ports_denied(platform::low_ports_remedy()));
    }
    return {};
}

// Call this after wait_until_ready has succeeded, since the group is joined on the sockets held at
// that moment.
void PtpPorts::attach(std::weak_ptr<ClockTracker> tracker, const std::string& interface) {
    const std::scoped_lock lock(mutex_);
    if (joined_interface_ != interface) {
        join_group(interface);
    }
    tracker_ = std::move(tracker);
}

void PtpPorts::detach() {
    const std::scoped_lock lock(mutex_);
    tracker_.reset();
}

void PtpPorts::join_group(const std::string& interface) {
    const auto previous = std::exchange(joined_interface_, interface);
    for (auto& socket : sockets_) {
        if (previous) {
            std::ignore = socket.set_membership(multicast_group, *previous, false);
        }
        if (const auto joined = socket.set_membership(multicast_group, interface, true); !joined) {
            logger.warn("airplay: cannot join the PTP group on {}: {}", interface, joined.error().message());
            // Forgetting the interface makes the next attach try again, even with the same
            // address.
            joined_interface_.reset();
        }
    }
}

void PtpPorts::acquire() {
    while (!try_to_bind() && stopping_.sleep_for(retry_interval)) {
    }
}

// Takes both ports or neither: if the second fails, the first goes with the local vector.
bool PtpPorts::try_to_bind() {
    std::vector<UdpSocket> sockets;
    for (const auto port : ports) {
        auto socket = UdpSocket::bind(port);
        if (!socket) {
            note_failure(port, socket.error());
            return false;
        }
        sockets.push_back(std::move(*socket));
    }

    const std::scoped_lock lock(mutex_);
    sockets_ = std::move(sockets);
    for (auto& socket : sockets_) {
        // Each reader keeps a reference to its element, so sockets_ must not change from here on.
        readers_.push_back(
            spawn(fmt::format("airplay-ptp-{}", socket.port()), "ptp reader", [this, &socket] { read(socket); }));
    }
    logger.info("airplay: holding UDP 319/320 for PTP");
    state_ = State::Ready;
    state_changed_.notify_all();
    return true;
}

void PtpPorts::note_failure(std::uint16_t port, std::error_code error) {
    const auto state = error == std::errc::permission_denied ? State::Denied : State::Waiting;
    const std::scoped_lock lock(mutex_);
    // Warns only on entering Waiting, not on each retry.
    if (std::exchange(state_, state) != state && state == State::Waiting) {
        logger.warn("airplay: UDP {} is held by another process on this computer ({}); waiting for it", port,
                    error.message());
    }
    state_changed_.notify_all();
}

void PtpPorts::read(UdpSocket& socket) {
    std::uint64_t datagrams = 0;
    std::uint64_t usable = 0;
    base::ByteArray<256> buffer;
    while (!stopping_.is_set()) {
        auto datagram = socket.receive(buffer, Instant::max());
        // Taken before the lock, so that waiting for the mutex does not count as travel time.
        const auto arrival = now();
        if (!datagram) {
            continue;
        }
        ++datagrams;
        std::unique_lock lock(mutex_);
        // The shared pointer keeps the tracker alive through ingest, even if detach() runs
        // meanwhile; the mutex is released first so that ingest does not hold up other callers.
        const auto tracker = tracker_.lock();
        lock.unlock();
        if (!tracker) {
            continue;
        }
        usable += tracker->ingest(datagram->bytes, std::move(datagram->source), arrival) ? 1 : 0;
        if (usable % 64 == 1) {
            logger.debug("ptp {}: {} datagrams, {} usable", socket.port(), datagrams, usable);
        }
    }
}

} // namespace corvane::airplay
