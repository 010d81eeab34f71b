#pragma once

#include <QFlags>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace larkmoor {

enum class MediaKey { volumeUp = 0, volumeDown = 1, mute = 7 };

QString displayName(MediaKey key);

struct MediaKeyPress {
    MediaKey key = MediaKey::volumeUp;
    bool isDown = false;
    bool isRepeat = false;

    /// Decodes the data word of a system media-key event; none for any other key.
    static std::optional<MediaKeyPress> fromData1(std::int64_t data1);

    /// Holding a volume key keeps stepping; holding mute must not keep toggling.
    bool isActionable() const { return isDown && !(isRepeat && key == MediaKey::mute); }
    bool operator==(const MediaKeyPress&) const = default;
};

enum class ModifierKey { command = 1, shift = 2, option = 4, control = 8 };
using ModifierKeys = QFlags<ModifierKey>;
Q_DECLARE_OPERATORS_FOR_FLAGS(ModifierKeys)

/// As menus write them, or a dash for none.
QString symbols(ModifierKeys keys);

/// What must be held for the volume keys to be ours.
enum class VolumeKeyModifier { commandShift, control, controlOption, commandControl };

inline constexpr VolumeKeyModifier defaultVolumeKeyModifier = VolumeKeyModifier::commandShift;
inline constexpr std::array allVolumeKeyModifiers{VolumeKeyModifier::commandShift, VolumeKeyModifier::control,
                                                  VolumeKeyModifier::controlOption, VolumeKeyModifier::commandControl};

ModifierKeys keys(VolumeKeyModifier modifier);
QString symbols(VolumeKeyModifier modifier);
QString label(VolumeKeyModifier modifier);
/// The text the choice is stored as.
QString rawValue(VolumeKeyModifier modifier);
std::optional<VolumeKeyModifier> volumeKeyModifierFromRawValue(QStringView text);

/// What the volume-key monitor has observed.
struct VolumeKeyActivity {
    int seen = 0;
    int claimed = 0;
    std::optional<QString> lastPress;

    bool isQuiet() const { return seen == 0; }
    bool operator==(const VolumeKeyActivity&) const = default;
};

enum class VolumeKeyShortcutState { off, armed, needsPermission, unavailable };

constexpr bool isOn(VolumeKeyShortcutState state) {
    return state != VolumeKeyShortcutState::off;
}

constexpr bool isWorking(VolumeKeyShortcutState state) {
    return state == VolumeKeyShortcutState::armed;
}

} // namespace larkmoor
