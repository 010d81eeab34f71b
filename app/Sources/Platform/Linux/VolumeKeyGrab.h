#pragma once

#include "Domain/VolumeKeys.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

struct xcb_connection_t;

namespace larkmoor {

/// Takes the volume keys away from every other X11 client while exactly some modifiers are held, whatever the
/// lock keys. Command is Super and Option is Alt. For the event loop's thread; destroying it gives the keys back.
/// Where the server offers raw key events, it also watches the volume keys pressed with other modifiers, which it
/// leaves to whoever else wants them.
class VolumeKeyGrab {
public:
    /// Hears of key-downs only: those it takes, and those it only watches. Once a grabbed key is down, it repeats
    /// here even if the modifiers change.
    using Handler = std::function<void(const MediaKeyPress& press, ModifierKeys held)>;

    explicit VolumeKeyGrab(Handler handler);
    ~VolumeKeyGrab();

    /// Replaces the previous grab. Holds nothing afterwards if another client has any of the combinations.
    void grab(ModifierKeys modifiers);
    /// False too without an X server, under Wayland, and once the server has gone.
    bool isHeld() const { return isHeld_; }

private:
    void watchRawKeys();
    void mapKeys();
    void readEvents();
    /// A raw event, as every client that asks for them hears of it.
    void notice(std::uint16_t type, std::uint8_t code, bool isRepeat);

    const Handler handler_;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection_;
    ModifierKeys modifiers_;
    bool isHeld_ = false;
    std::map<std::uint8_t, MediaKey> keys_;
    /// The modifier bits of each key that sets some.
    std::map<std::uint8_t, std::uint16_t> modifierBits_;
    /// The keys that raw events have told are down.
    std::set<std::uint8_t> down_;
    /// The opcode of the input extension, while raw key events are watched.
    std::optional<std::uint8_t> rawEvents_;
    /// The key code and the time of the last release.
    std::pair<std::uint8_t, std::uint32_t> lastRelease_;
    QSocketNotifier notifier_{QSocketNotifier::Read};
    /// Events that arrive while we wait for a reply are queued by xcb, where the notifier does not see them.
    QTimer queuedEvents_;
};

} // namespace larkmoor
