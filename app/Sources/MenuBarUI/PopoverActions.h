#pragma once

#include "Domain/OutputRoute.h"
#include "Domain/Time.h"

#include <functional>

namespace larkmoor {

/// Everything the user can ask of the popover. All must be set; each is called on the main thread, should return
/// at once, and may hand the window new inputs before it does.
struct PopoverActions {
    std::function<void()> playPause;
    std::function<void()> next;
    std::function<void()> previous;
    std::function<void(Duration)> seek;
    std::function<void(const OutputRoute&)> selectRoute;
    /// From 0 to 1, for every movement of the slider.
    std::function<void(float)> setVolume;
    std::function<void()> retryRoute;
    std::function<void()> openSpotify;
    std::function<void()> openSettings;
    std::function<void()> openLocalNetworkSettings;
    std::function<void()> pair;
    std::function<void(const QString&)> submitPairingCode;
    std::function<void()> cancelPairing;
    std::function<void()> signIn;
    std::function<void()> finishOnboarding;
    std::function<void()> quit;
};

} // namespace larkmoor
