/*
 * Grabs the volume keys on the X11 root window for one exact set of modifiers and reports presses
 * to a handler. The constructor connects and asks for raw key events; grab() then maps key symbols
 * to key codes and requests a grab for each code and matching modifier state. Events come in
 * through readEvents(), run by the socket notifier or by a zero-length timer that grab() starts.
 * Grabbed presses go straight to the handler, while raw ones pass through notice(), which reports
 * those whose modifiers differ from the grab's, so that one press is not told twice.
 */
#include "Platform/Linux/VolumeKeyGrab.h"

#include <X11/XF86keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <vector>

namespace larkmoor {
namespace {

// xcb allocates replies, errors and events with malloc and leaves it to the caller to free them.
template <typename Value>
using Allocated = std::unique_ptr<Value, decltype([](void* memory) { std::free(memory); })>;

constexpr std::pair<xcb_keysym_t, MediaKey> mediaKeys[] = {{XF86XK_AudioRaiseVolume, MediaKey::volumeUp},
                                                           {XF86XK_AudioLowerVolume, MediaKey::volumeDown},
                                                           {XF86XK_AudioMute, MediaKey::mute}};

constexpr std::pair<xcb_mod_mask_t, ModifierKey> modifierKeys[] = {{XCB_MOD_MASK_4, ModifierKey::command},
                                                                   {XCB_MOD_MASK_SHIFT, ModifierKey::shift},
                                                                   {XCB_MOD_MASK_1, ModifierKey::option},
                                                                   {XCB_MOD_MASK_CONTROL, ModifierKey::control}};

/// X11 has eight modifier bits. The four that are not ours belong to the lock keys and the like.
constexpr std::uint16_t modifierStates = 1 << 8;

// Bits outside the table are dropped: 0x52, which is Mod4 (0x40), Mod2 (0x10) and Lock (0x02),
// gives `command` alone.
ModifierKeys heldIn(std::uint16_t state) {
    ModifierKeys held;
    for (const auto& [mask, key] : modifierKeys) {
        held.setFlag(key, (state & mask) != 0);
    }
    return held;
}

xcb_connection_t* connectToDisplay() {
    // Under Wayland a grab succeeds but sees keys only while an X11 window has the focus.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland") {
        return nullptr;
    }
    return xcb_connect(nullptr, nullptr);
}

} // namespace

VolumeKeyGrab::VolumeKeyGrab(Handler handler)
    : handler_(std::move(handler)), connection_(connectToDisplay(), xcb_disconnect) {
    queuedEvents_.setSingleShot(true);
    queuedEvents_.callOnTimeout([this] { readEvents(); });
    // xcb_connect returns an object even when it fails, so the error has to be asked for. Null
    // means that no connection was tried.
    if (connection_ && !xcb_connection_has_error(connection_.get())) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readEvents(); });
        // The notifier is declared after the connection, so it is destroyed before the descriptor
        // closes.
        notifier_.setSocket(xcb_get_file_descriptor(connection_.get()));
        notifier_.setEnabled(true);
        watchRawKeys();
    }
}

void VolumeKeyGrab::watchRawKeys() {
    xcb_connection_t* display = connection_.get();
    // This reply belongs to xcb's cache and must not be freed, unlike the others here.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(display, &xcb_input_id);
    if (!extension || !extension->present) {
        return;
    }
    // Before 2.1, raw events stop for everyone else while some client holds a grab.
    const Allocated<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(display, xcb_input_xi_query_version(display, 2, 2), nullptr));
    // Version 2.0 gives 200 and is turned down; 2.1 gives 201 and passes.
    if (!version || version->major_version * 100 + version->minor_version < 201) {
        return;
    }
    // The request reads the mask right behind the head, so the two must lie together without a
    // gap.
    struct {
        xcb_input_event_mask_t head{.deviceid = XCB_INPUT_DEVICE_ALL_MASTER, .mask_len = 1};
        std::uint32_t bits = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    } selection;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display)).data->root;
    if (!Allocated<xcb_generic_error_t>(
            xcb_request_check(display, xcb_input_xi_select_events_checked(display, root, 1, &selection.head)))) {
        // Set only once the server has accepted the selection; readEvents() compares generic
        // events with it.
        rawEvents_ = extension->major_opcode;
    }
}

// Closing the connection is enough, since the server drops a client's grabs with it.
VolumeKeyGrab::~VolumeKeyGrab() = default;

void VolumeKeyGrab::grab(ModifierKeys modifiers) {
    xcb_connection_t* display = connection_.get();
    modifiers_ = modifiers;
    isHeld_ = false;
    if (!display || xcb_connection_has_error(display)) {
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(display)).data->root;
    // Done before the new mapping and for any key code, so codes that the new map lacks are let go
    // as well.
    xcb_ungrab_key(display, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
    mapKeys();

    std::vector<xcb_void_cookie_t> requests;
    for (const auto& [code, key] : keys_) {
        // X11 matches a grab's modifiers exactly, lock bits included. heldIn() ignores four of the
        // eight bits, so 2^4 = 16 states match for each key code; three codes make 48 requests.
        for (std::uint16_t state = 0; state < modifierStates; ++state) {
            if (heldIn(state) == modifiers) {
                requests.push_back(
                    xcb_grab_key_checked(display, 0, root, state, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
    }
    // A keyboard without volume keys yields no requests, and that does not count as held.
    isHeld_ = !requests.empty();
    // The requests go out together before the first check waits for the server. The loop does not
    // stop at an error, because the errors of the other requests would stay queued in xcb.
    for (const xcb_void_cookie_t request : requests) {
        if (Allocated<xcb_generic_error_t>(xcb_request_check(display, request))) {
            isHeld_ = false;
        }
    }
    if (!isHeld_) {
        // All or nothing: one refused combination gives up those that were granted. The flush is
        // needed because no reply is awaited after this.
        xcb_ungrab_key(display, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
        xcb_flush(display);
    }
    // The timer fires from the event loop, so the handler is not called from within grab().
    queuedEvents_.start();
}

void VolumeKeyGrab::mapKeys() {
    xcb_connection_t* display = connection_.get();
    modifierBits_.clear();
    if (const Allocated<xcb_get_modifier_mapping_reply_t> mapping(
            xcb_get_modifier_mapping_reply(display, xcb_get_modifier_mapping(display), nullptr));
        mapping && mapping->keycodes_per_modifier > 0) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perModifier = mapping->keycodes_per_modifier;
        // The codes lie in eight rows, one for each modifier bit, and zeros fill unused places.
        // With 4 codes to a row, index 25 is in row 25 / 4 = 6, so its key sets 1 << 6 = 64, which
        // is Mod4. A key in several rows collects all their bits.
        for (int index = 0; index < 8 * perModifier; ++index) {
            if (codes[index] != 0) {
                modifierBits_[codes[index]] |= 1 << (index / perModifier);
            }
        }
    }
    const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(display),
                                                                                      xcb_key_symbols_free);
    keys_.clear();
    for (const auto& [symbol, key] : mediaKeys) {
        const Allocated<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), symbol));
        // One symbol can sit on several key codes. The list ends with XCB_NO_SYMBOL and is null
        // when no key has the symbol.
        for (const xcb_keycode_t* code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code) {
            keys_.emplace(*code, key);
        }
    }
}

void VolumeKeyGrab::readEvents() {
    // Polling does not block, so this empties the queue and returns. The types are compared whole:
    // an event sent by another client has the top bit set and matches no branch.
    while (const Allocated<xcb_generic_event_t> event{xcb_poll_for_event(connection_.get())}) {
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(*event);
        if (event->response_type == XCB_KEY_RELEASE) {
            lastRelease_ = {key.detail, key.time};
            // The raw release of a grabbed key does not come.
            down_.erase(key.detail);
        } else if (event->response_type == XCB_KEY_PRESS && keys_.contains(key.detail)) {
            // A held key repeats as a release and a press with the same time.
            const bool isRepeat = lastRelease_ == std::pair(key.detail, key.time);
            handler_({.key = keys_.at(key.detail), .isDown = true, .isRepeat = isRepeat}, heldIn(key.state));
        } else if (const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(*event);
                   event->response_type == XCB_GE_GENERIC && rawEvents_ == raw.extension) {
            // An empty rawEvents_ equals no opcode, so nothing gets here unless the raw selection
            // succeeded.
            notice(raw.event_type, static_cast<std::uint8_t>(raw.detail),
                   (raw.flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT) != 0);
        } else if (event->response_type == XCB_MAPPING_NOTIFY) {
            // This also comes whenever typing moves to another keyboard, mostly with the same keys.
            const auto previous = keys_;
            mapKeys();
            // The modifier bits are fresh by now in either case. Grabbing again would let the keys
            // go for a moment, so it is done only when their codes have changed.
            if (keys_ != previous) {
                grab(modifiers_);
            }
        }
    }
    if (xcb_connection_has_error(connection_.get())) {
        // A socket whose connection is gone stays readable and would wake the event loop without
        // end.
        notifier_.setEnabled(false);
        isHeld_ = false;
    }
}

void VolumeKeyGrab::notice(std::uint16_t type, std::uint8_t code, bool isRepeat) {
    if (type == XCB_INPUT_RAW_KEY_RELEASE) {
        down_.erase(code);
        return;
    }
    if (type != XCB_INPUT_RAW_KEY_PRESS) {
        return;
    }
    // The insertion comes first in the expression so that it runs even when the server has flagged
    // a repeat. It also precedes the search for a volume key, since modifier keys must be recorded
    // too.
    isRepeat = !down_.insert(code).second || isRepeat;
    const auto key = keys_.find(code);
    if (key == keys_.end()) {
        return;
    }
    // Raw events carry no modifier state, so it is put together from the keys that are down: Super
    // (64) and Shift (1) give 65, which heldIn() turns into `command` and `shift`.
    std::uint16_t state = 0;
    for (const std::uint8_t held : down_) {
        const auto bits = modifierBits_.find(held);
        state |= bits == modifierBits_.end() ? 0 : bits->second;
    }
    // What the grab takes, it tells of itself.
    if (heldIn(state) != modifiers_) {
        handler_({.key = key->second, .isDown = true, .isRepeat = isRepeat}, heldIn(state));
    }
}

} // namespace larkmoor
