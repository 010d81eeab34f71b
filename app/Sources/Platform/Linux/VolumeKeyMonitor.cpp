/*
 * Switches the shortcut on by creating a grab and off by destroying it, and reads its state from
 * that: no grab is off, a grab without the keys is unavailable. Presses arrive in handle(), which
 * counts them and passes on those with the chosen modifier.
 */
#include "Platform/Linux/VolumeKeyMonitor.h"

#include "Diagnostics/Log.h"

namespace larkmoor {

VolumeKeyShortcutState VolumeKeyMonitor::state() const {
    if (!grab_) {
        return VolumeKeyShortcutState::off;
    }
    return grab_->isHeld() ? VolumeKeyShortcutState::armed : VolumeKeyShortcutState::unavailable;
}

VolumeKeyShortcutState VolumeKeyMonitor::start(bool /*prompting*/, VolumeKeyModifier modifier) {
    // A grab that is not working is destroyed and replaced, which tries a new connection; a
    // working one only gets the modifier.
    if (!isWorking(state())) {
        grab_.emplace([this](const MediaKeyPress& press, ModifierKeys held) { handle(press, held); });
    }
    setModifier(modifier);
    return state();
}

void VolumeKeyMonitor::setModifier(VolumeKeyModifier modifier) {
    modifier_ = modifier;
    if (!grab_) {
        return;
    }
    // Read before the new grab, so that a mere change of modifier does not log the arming again.
    const bool wasHeld = grab_->isHeld();
    grab_->grab(keys(modifier));
    if (!grab_->isHeld()) {
        qCCritical(Log::appLifecycle, "volume-key event tap could not be created");
    } else if (!wasHeld) {
        qCInfo(Log::appLifecycle, "volume-key shortcut armed");
    }
}

void VolumeKeyMonitor::stop() {
    if (isWorking(state())) {
        qCInfo(Log::appLifecycle, "volume-key shortcut released");
    }
    grab_.reset();
}

void VolumeKeyMonitor::handle(const MediaKeyPress& press, ModifierKeys held) {
    const bool isClaimed = held == keys(modifier_);
    // Repeats stay out of the counts but still reach the test below.
    if (!press.isRepeat) {
        ++activity_.seen;
        activity_.claimed += isClaimed ? 1 : 0;
        activity_.lastPress = symbols(held) + ' ' + displayName(press.key);
    }
    if (isClaimed && press.isActionable()) {
        presses_.send(press);
    }
}

} // namespace larkmoor
