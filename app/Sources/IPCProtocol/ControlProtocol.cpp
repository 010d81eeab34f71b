/*
 * Turns a failure to read an engine message into a sentence that can be shown; the type held by a
 * `BadPayload` does not appear in it.
 */
#include "IPCProtocol/ControlProtocol.h"

namespace larkmoor {

QString ControlProtocolError::description() const {
    return match(
        [](VersionMismatch error) {
            return QString("Helper protocol v%1 is not supported (this app speaks v%2).")
                .arg(error.received)
                .arg(error.supported);
        },
        [](const BadPayload&) { return QString("Received a malformed message from the playback engine."); },
        [](MalformedJSON) { return QString("Received an unreadable message from the playback engine."); });
}

} // namespace larkmoor
