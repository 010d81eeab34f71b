#pragma once

#include "base/async/spawn.h"
#include "castora_core/session.h"
#include "castora_protocol/connect.pb.h"

#include <deque>
#include <functional>
#include <optional>

namespace castora_connect {

/// Tells the Connect state service about the device: in the background, in order, one request at a time. A state
/// that is still waiting gives way to a newer one, and the newest is tried until it arrives. An
/// announcement means that the network is back, so it does not wait for the next try.
class StatePublisher {
public:
    using State = castora_protocol::connect::PutStateRequest;
    using ClusterHandler = std::function<void(const castora_protocol::connect::Cluster&)>;

    /// `on_cluster` gets the answer to each announcement, unless the device has become active or inactive since.
    StatePublisher(castora_core::Session session, ClusterHandler on_cluster);

    /// States before the first announcement are dropped: the service could not place them.
    void publish(State state);
    void publish_inactive();

    /// Waits until the service has taken an announcement.
    base::Task<> announced();
    /// Sends what is waiting, then takes the device off the list.
    base::Task<> withdraw();

private:
    /// A state, or without one the notice that the device is inactive.
    using Job = std::optional<State>;

    void enqueue(Job job);
    base::Task<> work();
    base::Task<base::Result<>> send(State& state);

    castora_core::Session session_;
    ClusterHandler on_cluster_;
    std::deque<Job> jobs_;
    std::int64_t latest_active_since_ = 0;
    /// How many announcements have been asked for.
    std::uint64_t announcements_ = 0;
    bool announced_ = false;
    bool sending_ = false;
    base::Notifier progress_;
    base::TaskHandle<> worker_;
};

} // namespace castora_connect
