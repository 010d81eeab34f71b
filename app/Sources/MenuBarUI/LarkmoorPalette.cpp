/*
 * Holds the light and dark value of each colour token in one constant table and copies one column
 * of it into the property map. Construction fills the map with the light column, and a later
 * change of appearance overwrites the same keys, so the set of names stays fixed and QML bindings
 * follow the new values. A colour is kept as four plain numbers and becomes a QColor on insertion.
 */
#include "MenuBarUI/LarkmoorPalette.h"

#include <QColor>

namespace larkmoor {
namespace {

// Channels and opacity run from 0 to 1, as QColor::fromRgbF takes them; the opacity is not
// multiplied into the channels.
struct Ink {
    double red, green, blue, opacity;
};

constexpr Ink srgb(double red, double green, double blue, double opacity = 1) {
    return {red, green, blue, opacity};
}
// Dividing by 255.0 keeps the fraction: 60 becomes 0.235, where whole-number division would give
// 0.
constexpr Ink bytes(int red, int green, int blue, double opacity = 1) {
    return {red / 255.0, green / 255.0, blue / 255.0, opacity};
}
constexpr Ink black(double opacity) {
    return {0, 0, 0, opacity};
}
constexpr Ink white(double opacity) {
    return {1, 1, 1, opacity};
}

// The name is the key that QML reads, so renaming a token breaks the views that use it.
struct Token {
    const char* name;
    Ink light;
    Ink dark;
};

// Many entries are translucent and take on what lies beneath: black(0.86) on white shows as 0.14,
// about 36 of 255. Some repeat another token's channels at a lower opacity, as accentDisabled does
// accentStrong at 0.45 and warnFill does statusWarn at 0.10 and 0.12, so a change to one calls for
// the same change to the other. If a name stood here twice, the later row would win.
constexpr Token tokens[] = {
    {"textPrimary", black(0.86), white(0.92)},
    {"textSecondary", bytes(60, 60, 67, 0.62), bytes(235, 235, 245, 0.62)},
    {"textSecondaryStrong", bytes(60, 60, 67, 0.60), bytes(235, 235, 245, 0.60)},
    {"timeLabel", bytes(60, 60, 67, 0.48), bytes(235, 235, 245, 0.48)},
    {"textTertiary", bytes(60, 60, 67, 0.42), bytes(235, 235, 245, 0.42)},
    {"textQuaternary", bytes(60, 60, 67, 0.32), bytes(235, 235, 245, 0.35)},
    {"textFaint", bytes(60, 60, 67, 0.50), bytes(235, 235, 245, 0.50)},
    {"headerTitle", black(0.72), white(0.72)},
    {"albumText", bytes(60, 60, 67, 0.40), bytes(235, 235, 245, 0.38)},
    {"rowGlyph", black(0.68), white(0.80)},
    {"separator", black(0.08), white(0.10)},
    {"separatorSoft", black(0.07), white(0.08)},
    {"hover", black(0.05), white(0.09)},
    {"cardFill", white(0.72), white(0.07)},
    {"cardFillHover", white(1), white(0.12)},
    {"cardStroke", black(0.07), white(0.10)},
    {"controlFill", white(0.86), white(0.13)},
    {"controlFillHover", white(1), white(0.18)},
    {"controlStroke", black(0.10), white(0.16)},
    {"fieldFill", white(1), white(0.08)},
    {"fieldStroke", black(0.14), white(0.16)},
    {"panelFill", white(1), white(0.06)},
    {"windowBackground", bytes(242, 242, 244), bytes(30, 30, 33)},
    {"windowChrome", bytes(246, 246, 248, 0.9), bytes(44, 44, 48, 0.9)},
    {"accent", srgb(0.1285, 0.6058, 0.5353), srgb(0.3222, 0.7839, 0.7045)},
    {"accentDeep", srgb(0, 0.4657, 0.3983), srgb(0.4539, 0.8532, 0.7783)},
    {"accentStrong", srgb(0, 0.5607, 0.4891), srgb(0.4802, 0.8791, 0.8035)},
    {"accentPressed", srgb(0, 0.501, 0.432), srgb(0.2627, 0.7332, 0.6554)},
    {"accentText", srgb(0, 0.5129, 0.4433), srgb(0.4539, 0.8532, 0.7783)},
    {"accentChip", srgb(0.1285, 0.6058, 0.5353, 0.12), srgb(0.2627, 0.7332, 0.6554, 0.18)},
    {"accentTint", srgb(0.1285, 0.6058, 0.5353, 0.10), srgb(0.2627, 0.7332, 0.6554, 0.16)},
    {"onAccent", white(1), srgb(0.03, 0.12, 0.11)},
    // A prominent button that cannot be pressed: a faded fill, and a label that stays readable on it.
    {"accentDisabled", srgb(0, 0.5607, 0.4891, 0.45), srgb(0.4802, 0.8791, 0.8035, 0.45)},
    {"onAccentDisabled", srgb(0, 0.38, 0.33), srgb(0.03, 0.12, 0.11)},
    {"statusOK", srgb(0.0818, 0.6706, 0.5128), srgb(0.1729, 0.7782, 0.603)},
    {"statusWarn", srgb(0.8709, 0.6503, 0.2694), srgb(0.9497, 0.7255, 0.3511)},
    {"warnFill", srgb(0.8709, 0.6503, 0.2694, 0.10), srgb(0.9497, 0.7255, 0.3511, 0.12)},
    {"warnStroke", srgb(0.7808, 0.5813, 0.2364, 0.28), srgb(0.858, 0.655, 0.3164, 0.32)},
    {"warnIcon", srgb(0.718, 0.4625, 0.0647), srgb(0.9757, 0.785, 0.483)},
    {"destructive", srgb(0.7408, 0.2522, 0.2704), srgb(0.9362, 0.398, 0.4046)},
    {"trackBackground", black(0.11), white(0.16)},
    {"trackFill", black(0.42), white(0.55)},
    {"progressTrack", black(0.10), white(0.16)},
    {"knob", white(1), white(1)},
    {"artworkFill", bytes(217, 217, 222), bytes(58, 58, 63)},
    {"artworkStripe", black(0.055), white(0.06)},
    {"artworkStroke", black(0.12), white(0.12)},
    {"markBadge", black(0.78), white(0.92)},
    {"onMarkBadge", white(1), srgb(0.1, 0.1, 0.11)},
    // Menus, which no toolkit draws for us.
    {"menuFill", bytes(250, 250, 252), bytes(50, 50, 54)},
    {"menuShadow", black(0.2), black(0.45)},
};

} // namespace

// Puts all the keys in place at once, so a view finds a colour under each token before the
// appearance is first set from outside.
LarkmoorPalette::LarkmoorPalette() {
    setAppearance(Appearance::light);
}

void LarkmoorPalette::setAppearance(Appearance appearance) {
    for (const Token& token : tokens) {
        const Ink& ink = appearance == Appearance::dark ? token.dark : token.light;
        insert(QLatin1String(token.name), QColor::fromRgbF(ink.red, ink.green, ink.blue, ink.opacity));
    }
}

} // namespace larkmoor
