/*
 * Replaces the machine's audio outputs with a list that the test sets, and reports changes to the
 * one handler given to onChange().
 */
#pragma once

#include "Platform/AudioHardware.h"

namespace larkmoor {

inline const LocalAudioDevice desk{"desk", "Desk", AudioTransport::usb, 2};
inline const LocalAudioDevice television{"tv", "Television", AudioTransport::hdmi, 2};

/// Outputs that a test plugs in and out.
struct ScriptedHardware final : AudioHardware {
    std::vector<LocalAudioDevice> outputs() const override { return devices; }
    std::optional<QString> defaultOutputUID() const override { return std::nullopt; }
    std::optional<QStringList> processOutputUIDs() override { return inUse; }
    void onChange(std::function<void()> handler) override { changed = std::move(handler); }

    // `present` is the whole new list, so a device left out of it is unplugged. Needs a handler
    // from onChange() first, as an empty std::function throws when called.
    void plug(std::vector<LocalAudioDevice> present) {
        devices = std::move(present);
        // Called last, so that a handler that asks for outputs() gets the new list.
        changed();
    }

    std::vector<LocalAudioDevice> devices{desk, television};
    std::optional<QStringList> inUse;
    std::function<void()> changed;
};

} // namespace larkmoor
