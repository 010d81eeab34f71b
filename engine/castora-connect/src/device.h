#pragma once

#include "playback.h"
#include "state_publisher.h"

namespace castora_connect {

/// This device as the service sees it: its identity, its volume and, while it is the active one, its playback.
/// It publishes every change.
class Device {
public:
    Device(const ConnectConfig& config, castora_core::Session session, castora_playback::Player& player,
           std::function<void()> discontinuity, StatePublisher& publisher);

    /// Null unless the device is the active one.
    Playback* playback() { return playback_ ? &*playback_ : nullptr; }
    /// Makes the device the active one, if it is not already.
    Playback& activate();
    /// Steps down, leaving the service the position for whoever goes on.
    void disconnect(bool pause);

    void announce() { publish(castora_protocol::connect::DEVICE_ANNOUNCED); }
    /// Steps down if the cluster names another device as the active one.
    void on_cluster(const castora_protocol::connect::Cluster& cluster);
    /// `give_up` runs at each step down, for whatever is still on its way to make the device the active one.
    void on_step_down(std::function<void()> give_up) { give_up_ = std::move(give_up); }
    void set_volume(std::uint16_t volume);
    /// Clients learn from the next publication that their command has been carried out.
    void note_command(std::string sender, std::uint32_t message_id);

    /// What the last cluster offered to a device that takes over.
    const std::string& offered_transfer() const { return offered_transfer_; }

private:
    void deactivate();
    void publish(castora_protocol::connect::PutStateReason reason = castora_protocol::connect::PLAYER_STATE_CHANGED);
    base::Task<> publish_volume_later();

    castora_core::Session session_;
    castora_playback::Player& player_;
    std::function<void()> discontinuity_;
    StatePublisher& publisher_;
    std::function<void()> give_up_ = [] {};

    castora_protocol::connect::DeviceInfo info_;
    std::string last_sender_;
    std::uint32_t last_message_id_ = 0;
    std::string offered_transfer_;
    Timestamp active_since_ = 0;
    std::optional<Playback> playback_;
    base::TaskHandle<> volume_publication_;
};

} // namespace castora_connect
