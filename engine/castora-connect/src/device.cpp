/*
 * Keeps what the service is told about this device and publishes it anew when something changes.
 * Whether a Playback object exists is what makes the device active: activating creates it,
 * stepping down destroys it, and each publication reads the members as they stand at that moment.
 * Changes inside the playback come back through the callback given to it.
 */
#include "device.h"

#include "base/log.h"
#include "castora_core/cache.h"
#include "clock.h"

namespace castora_connect {
namespace {

namespace connect = castora_protocol::connect;
namespace event = castora_playback::event;

constexpr base::Logger logger{"castora_connect::spirc"};
/// A slider being dragged sends a burst of volumes, and would be pulled back by an echo of each.
constexpr std::chrono::milliseconds volume_delay{300};

} // namespace

Device::Device(const ConnectConfig& config, castora_core::Session session, castora_playback::Player& player,
               std::function<void()> discontinuity, StatePublisher& publisher)
    : session_(std::move(session)),
      player_(player),
      discontinuity_(std::move(discontinuity)),
      publisher_(publisher),
      info_(device_info(config, session_.device_id(), session_.client_id())) {}

Playback& Device::activate() {
    if (!playback_) {
        logger.info("became the active device");
        // Set only on the step from inactive to active, so a repeated call keeps the first time.
        active_since_ = service_time(session_);
        playback_.emplace(session_, player_, discontinuity_, [this] { publish(); });
        player_.emit(event::SessionConnected{});
        player_.emit(event::VolumeChanged{static_cast<std::uint16_t>(info_.volume())});
    }
    return *playback_;
}

void Device::disconnect(bool pause) {
    // Pausing needs the playback and also publishes the paused state, so it comes before the step
    // down.
    if (playback_ && pause) {
        playback_->pause();
    }
    publisher_.publish_inactive();
    if (playback_) {
        deactivate();
    }
}

void Device::on_cluster(const connect::Cluster& cluster) {
    // Kept even while inactive, since it is a later takeover that needs it.
    offered_transfer_ = cluster.transfer_data();
    const std::string& active = cluster.active_device_id();
    // An empty id names no other device, so playback goes on.
    if (playback_ && !active.empty() && active != info_.device_id()) {
        player_.stop();
        // This replaces a state that is still waiting, which would claim playback back.
        deactivate();
        publisher_.publish_inactive();
    }
}

void Device::set_volume(std::uint16_t volume) {
    info_.set_volume(volume);
    if (const auto& cache = session_.cache()) {
        cache->save_volume(volume);
    }
    player_.emit(event::VolumeChanged{volume});
    // Replacing the handle drops a publication that is still waiting. Volumes set at 0, 100 and
    // 200 ms lead to one publication, at about 500 ms, with the last volume.
    volume_publication_ = base::spawn(publish_volume_later());
}

void Device::note_command(std::string sender, std::uint32_t message_id) {
    last_sender_ = std::move(sender);
    last_message_id_ = message_id;
}

void Device::deactivate() {
    logger.info("no longer the active device");
    // Runs first, so that nothing still on its way can make the device active again after the step
    // down.
    give_up_();
    playback_.reset();
    active_since_ = 0;
    player_.emit(event::SessionDisconnected{});
    // Comes last, so that it reports the device as inactive, with no start time and no playback.
    publish();
}

void Device::publish(connect::PutStateReason reason) {
    connect::PutStateRequest state;
    *state.mutable_device()->mutable_device_info() = info_;
    auto& player_state = *state.mutable_device()->mutable_player_state();
    if (playback_) {
        player_state = playback_->state();
    }
    // Has to follow the assignment above, which replaces the whole player state. An inactive
    // device sends this id alone.
    player_state.set_session_id(session_.session_id());
    state.set_member_type(connect::CONNECT_MEMBER);
    state.set_put_state_reason(reason);
    state.set_is_active(playback_.has_value());
    state.set_active_since(active_since_);
    state.set_last_command_sent_by_device_id(last_sender_);
    state.set_last_command_message_id(last_message_id_);
    publisher_.publish(std::move(state));
}

base::Task<> Device::publish_volume_later() {
    co_await base::sleep_for(volume_delay);
    publish(connect::VOLUME_CHANGED);
}

} // namespace castora_connect
