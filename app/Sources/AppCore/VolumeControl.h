#pragma once

#include "AppCore/CoordinatorState.h"
#include "AppCore/VolumeThrottle.h"
#include "Contracts/VolumeKeyMonitoring.h"

namespace larkmoor {

class NativeAudioRenderer;

/// Owns the output level, whether the slider, the keys, Spotify or a receiver moves it.
class VolumeControl {
public:
    VolumeControl(CoordinatorState& state, NativeAudioRenderer& renderer, VolumeKeyMonitoring& keys);

    /// Sets, publishes and remembers the level, and passes it on to a chosen receiver.
    void apply(float level);
    /// The same for a level that the receiver already has.
    void followReceiver(float level);
    /// Spotify announces a level of its own on each activation, which must not replace the user's.
    void ignoreNextSpotifyVolume() { ignoresNextSpotifyVolume_ = true; }
    void followSpotify(float level);
    void restorePreferred();
    void stop();

    VolumeKeyShortcutState setShortcut(bool enabled, bool prompting);
    void setModifier(VolumeKeyModifier modifier);
    VolumeKeyShortcutState restoreShortcut();
    void releaseShortcut();

private:
    void publish(float level);
    /// Publishes the level and stores it for the next start.
    void remember(float level);
    VolumeKeyShortcutState arm(bool prompting);
    void press(const MediaKeyPress& press);

    CoordinatorState& state_;
    NativeAudioRenderer& renderer_;
    VolumeKeyMonitoring& keys_;
    VolumeThrottle throttle_;
    bool ignoresNextSpotifyVolume_ = false;
    std::optional<float> levelBeforeMute_;
    Subscription presses_;
};

} // namespace larkmoor
