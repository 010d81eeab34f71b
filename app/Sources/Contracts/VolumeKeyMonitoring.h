#pragma once

#include "Async/Stream.h"
#include "Domain/VolumeKeys.h"

namespace larkmoor {

/// Takes the volume keys while a modifier is held. For the event loop's thread.
class VolumeKeyMonitoring {
public:
    virtual ~VolumeKeyMonitoring() = default;

    /// The presses made with the modifier while armed.
    virtual Stream<MediaKeyPress>& presses() = 0;
    virtual VolumeKeyShortcutState state() const = 0;
    virtual VolumeKeyActivity activity() const = 0;
    /// Arms the shortcut. With `prompting`, asks the user for any permission that takes.
    virtual VolumeKeyShortcutState start(bool prompting, VolumeKeyModifier modifier) = 0;
    virtual void setModifier(VolumeKeyModifier modifier) = 0;
    virtual void stop() = 0;
};

} // namespace larkmoor
