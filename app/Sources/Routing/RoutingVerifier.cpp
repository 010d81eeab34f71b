/*
 * Compares the devices the system reports for this process with the expected one; a failed query
 * counts as an empty list and so as indeterminate.
 */
#include "Routing/RoutingVerifier.h"

namespace larkmoor::RoutingVerifier {

Verdict verify(AudioHardware& hardware, const QString& expectedUID) {
    const QStringList actual = hardware.processOutputUIDs().value_or(QStringList());
    return {.expectedUID = expectedUID,
            .actualUIDs = actual,
            .isExclusive = actual == QStringList{expectedUID},
            .isIndeterminate = actual.isEmpty()};
}

} // namespace larkmoor::RoutingVerifier
