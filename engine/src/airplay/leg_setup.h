#pragma once

#include "airplay/control_link.h"
#include "airplay/pairing_store.h"
#include "airplay/ptp.h"

namespace corvane::airplay {

/// One receiver of a session: the leader that the user picked, or a member of its home theater.
struct LegPlan {
    std::string host;
    std::uint16_t port;
    /// How this machine presents itself.
    std::string name;
    bool member = false;
    std::optional<std::string> group_uuid;
};

/// A receiver that is paired, set up and recording.
struct OpenedLeg {
    std::string host;
    bool member = false;
    std::unique_ptr<ControlLink> link;
    /// Encrypted; carries the receiver's own requests.
    std::optional<Channel> events;
    Key audio_key{};
    std::uint16_t data_port = 0;
    /// A leader always has one.
    std::optional<ClockIdentity> clock;
    std::optional<std::string> home_theater;
};

/// Blocks, for at most `limit` at each step. For a leader, `tracker` starts to hear the receiver's network.
Result<OpenedLeg, AirPlayError> open_leg(const LegPlan& plan, const std::shared_ptr<ClockTracker>& tracker,
                                         PairingStore& store, Duration limit);

} // namespace corvane::airplay
