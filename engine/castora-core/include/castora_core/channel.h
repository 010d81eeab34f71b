#pragma once

#include "castora_core/component.h"

namespace castora_core {

/// Receives the packets of the access point's download channels. Audio comes from the CDN, so no
/// channel is ever open and every packet is dropped.
class ChannelManager : public Component {
public:
    explicit ChannelManager(SessionWeak session) : Component(std::move(session), "ChannelManager") {}

    /// Fails for a payload that does not even hold a channel number.
    Result<> dispatch(base::ByteView payload) const {
        TRY(base::ByteReader(payload).be<std::uint16_t>());
        return {};
    }
};

} // namespace castora_core
