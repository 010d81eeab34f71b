#pragma once

#include "Domain/OneOf.h"

#include <QString>

#include <cstdint>

namespace larkmoor {

namespace ControlProtocol {

inline constexpr std::uint32_t version = 1;
/// The largest payload of a frame, in either direction.
inline constexpr qsizetype maxFrameBytes = 262'144;

} // namespace ControlProtocol

struct ControlProtocolErrorCases {
    struct VersionMismatch {
        std::uint32_t received;
        std::uint32_t supported;
        bool operator==(const VersionMismatch&) const = default;
    };
    /// A known event lacks a value that it needs.
    struct BadPayload {
        QString type;
        bool operator==(const BadPayload&) const = default;
    };
    /// The frame is not an envelope.
    struct MalformedJSON {};

    template <typename Self>
    using Base = OneOf<Self, VersionMismatch, BadPayload, MalformedJSON>;
};

struct ControlProtocolError : ControlProtocolErrorCases, ControlProtocolErrorCases::Base<ControlProtocolError> {
    using OneOf::OneOf;
    QString description() const;
};

} // namespace larkmoor
