/*
 * Translates volume keys and their modifiers between raw event data, stored names and the texts
 * shown to the user. The functions for a `VolumeKeyModifier` all draw on the one table in
 * `choice`, so its stored name, label and keys stay together.
 */
#include "Domain/VolumeKeys.h"

#include <utility>

namespace larkmoor {

namespace {

struct ModifierChoice {
    QStringView rawValue;
    QStringView name;
    ModifierKeys keys;
};

ModifierChoice choice(VolumeKeyModifier modifier) {
    using enum ModifierKey;
    // There is no default branch, so a compiler can warn about a case left out. A value outside
    // the enumeration would reach `std::unreachable`, which is undefined behaviour.
    switch (modifier) {
    case VolumeKeyModifier::commandShift: return {u"commandShift", u"Command-Shift", command | shift};
    case VolumeKeyModifier::control: return {u"control", u"Control", control};
    case VolumeKeyModifier::controlOption: return {u"controlOption", u"Control-Option", control | option};
    case VolumeKeyModifier::commandControl: return {u"commandControl", u"Command-Control", command | control};
    }
    std::unreachable();
}

} // namespace

QString displayName(MediaKey key) {
    switch (key) {
    case MediaKey::volumeUp: return "Volume Up";
    case MediaKey::volumeDown: return "Volume Down";
    case MediaKey::mute: return "Mute";
    }
    std::unreachable();
}

std::optional<MediaKeyPress> MediaKeyPress::fromData1(std::int64_t data1) {
    constexpr int keyDownState = 0x0A;
    for (const MediaKey key : {MediaKey::volumeUp, MediaKey::volumeDown, MediaKey::mute}) {
        // Bits 16 to 31 hold the key, bits 8 to 15 its state and bit 0 the repeat flag. Low bits
        // of 0x0A01 thus mean a key held down and repeating; any other state byte counts as
        // released.
        if ((data1 >> 16 & 0xFFFF) == std::to_underlying(key)) {
            return MediaKeyPress{
                .key = key, .isDown = (data1 >> 8 & 0xFF) == keyDownState, .isRepeat = (data1 & 1) != 0};
        }
    }
    return std::nullopt;
}

QString symbols(ModifierKeys keys) {
    using enum ModifierKey;
    QString text;
    // The order of this list fixes the order of the symbols, whatever way the flags were combined:
    // command | shift gives "⇧⌘".
    for (const auto& [key, symbol] : {std::pair{control, u'⌃'}, {option, u'⌥'}, {shift, u'⇧'}, {command, u'⌘'}}) {
        if (keys.testFlag(key)) {
            text += symbol;
        }
    }
    return text.isEmpty() ? "—" : text;
}

ModifierKeys keys(VolumeKeyModifier modifier) {
    return choice(modifier).keys;
}

QString symbols(VolumeKeyModifier modifier) {
    return symbols(keys(modifier));
}

QString label(VolumeKeyModifier modifier) {
    return QString("%1  %2").arg(symbols(modifier), choice(modifier).name);
}

QString rawValue(VolumeKeyModifier modifier) {
    return choice(modifier).rawValue.toString();
}

std::optional<VolumeKeyModifier> volumeKeyModifierFromRawValue(QStringView text) {
    for (const VolumeKeyModifier modifier : allVolumeKeyModifiers) {
        if (choice(modifier).rawValue == text) {
            return modifier;
        }
    }
    return std::nullopt;
}

} // namespace larkmoor
