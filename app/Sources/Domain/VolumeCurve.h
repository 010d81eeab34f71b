#pragma once

/// The arithmetic of the playback volume, a fraction from 0 to 1.
namespace larkmoor::VolumeCurve {

/// Decibels between full volume and the quietest audible one.
inline constexpr float range = 30;
inline constexpr float muteDecibels = -144;
inline constexpr float keyStep = 1.0F / 16;
/// The volume when none is remembered.
inline constexpr float fallbackFraction = 0.25F;

/// Brings any value into 0...1; what is not a number becomes 0.
float clamped(float fraction);
float decibels(float fraction);
/// The linear gain.
float amplitude(float fraction);
/// The volume after one key press, which snaps to either end from within half a step.
float stepped(float fraction, bool up);

} // namespace larkmoor::VolumeCurve
