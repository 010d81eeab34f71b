#pragma once

#include "Async/EventStream.h"
#include "Contracts/VolumeKeyMonitoring.h"
#include "Platform/Linux/VolumeKeyGrab.h"

namespace larkmoor {

/// The volume-key shortcut on X11. Grabs need no permission, so the state is never `needsPermission`. Keys pressed
/// with other modifiers are only watched, where the server allows it, so that `activity` counts them too.
class VolumeKeyMonitor final : public VolumeKeyMonitoring {
public:
    Stream<MediaKeyPress>& presses() override { return presses_; }
    VolumeKeyShortcutState state() const override;
    VolumeKeyActivity activity() const override { return activity_; }
    VolumeKeyShortcutState start(bool prompting, VolumeKeyModifier modifier) override;
    void setModifier(VolumeKeyModifier modifier) override;
    void stop() override;

private:
    void handle(const MediaKeyPress& press, ModifierKeys held);

    EventStream<MediaKeyPress> presses_{8};
    VolumeKeyModifier modifier_ = defaultVolumeKeyModifier;
    VolumeKeyActivity activity_;
    /// Exists while the shortcut is on.
    std::optional<VolumeKeyGrab> grab_;
};

} // namespace larkmoor
