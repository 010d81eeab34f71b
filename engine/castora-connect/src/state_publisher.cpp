#include "state_publisher.h"

#include "base/async/select.h"
#include "base/log.h"
#include "castora_core/spclient.h"
#include "castora_protocol/codec.h"
#include "clock.h"

namespace castora_connect {
namespace {

using namespace std::chrono_literals;
namespace connect = castora_protocol::connect;

constexpr base::Logger logger{"castora_connect::state"};
constexpr std::chrono::seconds first_retry = 1s;
constexpr std::chrono::seconds longest_retry = 30s;

bool announces(const StatePublisher::State& state) {
    return state.put_state_reason() == connect::DEVICE_ANNOUNCED;
}

/// Makes `newer` do the job of the state it replaces as well.
void absorb(StatePublisher::State& newer, const StatePublisher::State& older) {
    if (announces(older)) {
        newer.set_put_state_reason(connect::DEVICE_ANNOUNCED);
    } else if (!announces(newer) && newer.put_state_reason() != older.put_state_reason()) {
        newer.set_put_state_reason(connect::PLAYER_STATE_CHANGED);
    }
}

} // namespace

StatePublisher::StatePublisher(castora_core::Session session, ClusterHandler on_cluster)
    : session_(std::move(session)), on_cluster_(std::move(on_cluster)) {}

void StatePublisher::publish(State state) {
    if (announces(state)) {
        ++announcements_;
        progress_.notify_all();
    }
    latest_active_since_ = state.active_since();
    if (!jobs_.empty() && jobs_.back()) {
        absorb(state, *jobs_.back());
        jobs_.pop_back();
    }
    enqueue(std::move(state));
}

void StatePublisher::publish_inactive() {
    enqueue(std::nullopt);
}

base::Task<> StatePublisher::announced() {
    return progress_.wait_until([this] { return announced_; });
}

base::Task<> StatePublisher::withdraw() {
    if (announcements_ == 0) {
        co_return;
    }
    co_await progress_.wait_until([this] { return jobs_.empty() && !sending_; });
    if (const auto answer = co_await session_.spclient().delete_connect_state_request(); !answer) {
        logger.error("error during connect state deletion: {}", answer.error());
    }
}

void StatePublisher::enqueue(Job job) {
    if (announcements_ == 0) {
        return;
    }
    jobs_.push_back(std::move(job));
    if (!std::exchange(sending_, true)) {
        worker_ = base::spawn(work());
    }
}

base::Task<> StatePublisher::work() {
    auto delay = first_retry;
    while (!jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        const auto announced_anew = [this, before = announcements_] { return announcements_ != before; };
        if (!job) {
            if (const auto answer = co_await session_.spclient().put_connect_state_inactive(false); !answer) {
                logger.warn("publishing the device as inactive failed: {}", answer.error());
            }
        } else if (const auto sent = co_await send(*job); !sent) {
            logger.warn("publishing the device's state failed: {}", sent.error());
            if (const auto newer = std::ranges::find_if(jobs_, &Job::has_value); newer != jobs_.end()) {
                absorb(**newer, *job);
            } else {
                jobs_.push_back(std::move(job));
            }
            co_await base::timeout(delay, progress_.wait_until(announced_anew));
            delay = std::min(2 * delay, longest_retry);
        } else {
            delay = first_retry;
        }
    }
    sending_ = false;
    progress_.notify_all();
}

base::Task<base::Result<>> StatePublisher::send(State& state) {
    state.set_timestamp(service_time(session_));
    const auto answer = CO_TRY(co_await session_.spclient().put_connect_state_request(state));
    if (!announces(state)) {
        co_return base::Result<>{};
    }
    announced_ = true;
    progress_.notify_all();
    // A transfer can overtake this answer, which then still names the device that playback came from.
    if (const auto cluster = castora_protocol::parse_from_bytes<connect::Cluster>(answer); !cluster) {
        logger.warn("the answer to the device's announcement is unreadable: {}", cluster.error());
    } else if (state.active_since() == latest_active_since_) {
        on_cluster_(*cluster);
    }
    co_return base::Result<>{};
}

} // namespace castora_connect
