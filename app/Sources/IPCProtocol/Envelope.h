#pragma once

#include "IPCProtocol/ControlProtocol.h"

#include <QJsonValue>

#include <expected>
#include <optional>

namespace larkmoor {

/// Any JSON value; undefined where a message has none.
using PayloadBox = QJsonValue;

/// One message of the control channel, in either direction.
struct Envelope {
    std::uint32_t v = ControlProtocol::version;
    QString type;
    /// Numbers a command, and names it in the reply.
    std::optional<std::uint64_t> id;
    PayloadBox payload = PayloadBox::Undefined;

    static std::expected<Envelope, ControlProtocolError> decode(const QByteArray& json);
    QByteArray encoded() const;
    bool operator==(const Envelope&) const = default;
};

} // namespace larkmoor
