/*
 * Spreads one output level to the places that need it, in widening steps. `publish` sets the
 * renderer and the snapshot, `remember` also stores the level, and `apply` also clamps it and
 * sends it to a network output. Keys and Spotify go through `apply`, while a level that comes from
 * the receiver stops at `remember` and is not echoed back. The volume keys are armed separately
 * and step from the level in the snapshot.
 */
#include "AppCore/VolumeControl.h"

#include "AudioPipeline/NativeAudioRenderer.h"
#include "Diagnostics/Log.h"

namespace larkmoor {

// With levels at 0, 30 and 60 ms, the first goes to the receiver at once and the third at 100 ms;
// the second is dropped.
VolumeControl::VolumeControl(CoordinatorState& state, NativeAudioRenderer& renderer, VolumeKeyMonitoring& keys)
    : state_(state),
      renderer_(renderer),
      keys_(keys),
      throttle_(state.scheduler, 100ms, [this](float level) { state_.send(&Corvane::setReceiverVolume, level); }) {}

void VolumeControl::publish(float level) {
    renderer_.setVolume(level);
    state_.set(&PlaybackSnapshot::volume, level);
}

void VolumeControl::remember(float level) {
    publish(level);
    state_.settings.setPreferredVolume(level);
}

void VolumeControl::followReceiver(float level) {
    // The receiver's own dial was turned after the level that still waits for its turn.
    throttle_.discard();
    remember(level);
}

void VolumeControl::apply(float level) {
    level = VolumeCurve::clamped(level);
    remember(level);
    // For a local output the renderer has already applied the level, so there is nothing to send.
    if (state_.snapshot().route.route().isNetworkOutput()) {
        throttle_.request(level);
    }
}

void VolumeControl::followSpotify(float level) {
    // The flag is used up by the first level that arrives, and the next one is applied as usual.
    if (std::exchange(ignoresNextSpotifyVolume_, false)) {
        qCInfo(Log::appLifecycle, "ignored Spotify's activation volume; keeping output level");
    } else {
        apply(level);
    }
}

void VolumeControl::restorePreferred() {
    const std::optional<float> stored = state_.settings.preferredVolume();
    const float level = VolumeCurve::clamped(stored.value_or(VolumeCurve::fallbackFraction));
    // Only published, so the fallback is not stored as if the user had chosen it.
    publish(level);
    if (stored) {
        qCInfo(Log::appLifecycle, "restored output level %d", static_cast<int>(level * 100));
    } else {
        qCInfo(Log::appLifecycle, "no remembered output level; using 25 percent");
    }
}

void VolumeControl::stop() {
    ignoresNextSpotifyVolume_ = false;
    throttle_.cancel();
}

VolumeKeyShortcutState VolumeControl::setShortcut(bool enabled, bool prompting) {
    // Stored whatever `arm` answers, so `restoreShortcut` tries again later, then without
    // prompting.
    state_.settings.setVolumeKeyShortcut(enabled);
    if (enabled) {
        return arm(prompting);
    }
    keys_.stop();
    return VolumeKeyShortcutState::off;
}

void VolumeControl::setModifier(VolumeKeyModifier modifier) {
    state_.settings.setVolumeKeyModifier(modifier);
    keys_.setModifier(modifier);
}

VolumeKeyShortcutState VolumeControl::restoreShortcut() {
    return state_.settings.volumeKeyShortcut() ? arm(false) : VolumeKeyShortcutState::off;
}

// The stored setting stays, unlike when the shortcut is switched off, so it can be restored.
void VolumeControl::releaseShortcut() {
    presses_.reset();
    keys_.stop();
}

VolumeKeyShortcutState VolumeControl::arm(bool prompting) {
    if (!presses_) {
        presses_ = keys_.presses().subscribe([this](const MediaKeyPress& key) { press(key); });
    }
    return keys_.start(prompting, state_.settings.volumeKeyModifier());
}

void VolumeControl::press(const MediaKeyPress& press) {
    if (!press.isActionable()) {
        return;
    }
    const float level = state_.snapshot().volume;
    // Each actionable key uses up the remembered level. Mute at 0.6 stores 0.6 and applies 0, and
    // a second mute brings 0.6 back. Volume up in between steps from 0 and forgets the 0.6. Mute
    // at 0 with nothing remembered applies the fallback.
    const std::optional<float> beforeMute = std::exchange(levelBeforeMute_, std::nullopt);
    if (press.key != MediaKey::mute) {
        apply(VolumeCurve::stepped(level, press.key == MediaKey::volumeUp));
    } else if (!beforeMute && level > 0) {
        levelBeforeMute_ = level;
        apply(0);
    } else {
        apply(beforeMute.value_or(VolumeCurve::fallbackFraction));
    }
}

} // namespace larkmoor
