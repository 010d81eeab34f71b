/*
 * Answers questions about an output by its case; the generic handler serves both devices and
 * receivers, since each has a `name`.
 */
#include "Domain/OutputRoute.h"

namespace larkmoor {

std::optional<QString> OutputRoute::deviceUID() const {
    const auto* device = as<LocalAudioDevice>();
    return device ? std::optional(device->uid) : std::nullopt;
}

QString OutputRoute::displayName() const {
    return match([](Unselected) { return QString("No output selected"); },
                 [](const auto& output) { return output.name; });
}

} // namespace larkmoor
