#pragma once

#include "castora_core/component.h"

namespace castora_core {

/// Receives the access point's request and push protocol. We ask for nothing over it, so its events
/// are only put together and accounted for; what matters arrives through the dealer.
class MercuryManager : public Component {
public:
    explicit MercuryManager(SessionWeak session) : Component(std::move(session), "MercuryManager") {}

    /// Fails for all but a piece of an event, or a whole one that the dealer covers.
    Result<> dispatch(PacketType type, base::ByteView payload);
    /// Forgets half-assembled messages.
    void reset() { pending_.clear(); }

private:
    struct Assembly {
        std::vector<base::Bytes> parts;
        /// The beginning of a part that the next packet continues.
        base::Bytes partial;
    };

    Result<> complete(PacketType type, std::span<const base::Bytes> parts) const;

    std::map<base::Bytes, Assembly> pending_;
};

} // namespace castora_core
