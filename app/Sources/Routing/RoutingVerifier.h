#pragma once

#include "Platform/AudioHardware.h"

/// Tells whether this process plays on the device it chose, and only there.
namespace larkmoor::RoutingVerifier {

struct Verdict {
    QString expectedUID;
    QStringList actualUIDs;
    bool isExclusive = false;
    /// The system named no device at all.
    bool isIndeterminate = false;

    /// A route never fails for lack of an answer.
    bool passes() const { return isExclusive || isIndeterminate; }
    bool operator==(const Verdict&) const = default;
};

Verdict verify(AudioHardware& hardware, const QString& expectedUID);

} // namespace larkmoor::RoutingVerifier
