#pragma once

#include "MenuBarUI/PopoverInputs.h"
#include "Platform/Directions.h"

#include <QVariantMap>

namespace larkmoor {

enum class OnboardingStep { welcome, chooseOutput, ready };

/// What each block of the popover shows, under the names its view reads. Every map always has all its keys,
/// because a view on its way out may read it once more.
namespace PopoverContent {

/// The footer's status line.
QString connectLine(const PlaybackSnapshot& snapshot, const QString& deviceName, const SystemCauses& causes);

QVariantMap idle(const PopoverInputs& inputs, const Directions& directions);
QVariantMap nowPlaying(const PopoverInputs& inputs);
QVariantMap progress(const PlaybackSnapshot& snapshot, Duration shown);
QVariantMap volume(float level);
QVariantMap onboarding(OnboardingStep step, const PopoverInputs& inputs, const Directions& directions);
QVariantMap picker(const PopoverInputs& inputs, const Directions& directions);

} // namespace PopoverContent

} // namespace larkmoor
