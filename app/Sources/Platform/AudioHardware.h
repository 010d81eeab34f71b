#pragma once

#include "Domain/OutputRoute.h"

#include <functional>
#include <optional>
#include <vector>

namespace larkmoor {

/// A read-only view of the system's audio outputs. Used on the event loop.
class AudioHardware {
public:
    virtual ~AudioHardware() = default;

    /// In the system's order; empty while it has no sound at all. A name may be empty. Does not block.
    virtual std::vector<LocalAudioDevice> outputs() const = 0;
    virtual std::optional<QString> defaultOutputUID() const = 0;
    /// The device of each stream this process plays, as the system last told; none when it has not. Does not block.
    virtual std::optional<QStringList> processOutputUIDs() = 0;
    /// `handler` runs on the event loop whenever `outputs` may have changed.
    virtual void onChange(std::function<void()> handler) = 0;
};

} // namespace larkmoor
