#pragma once

#include "MenuBarUI/SettingsInputs.h"
#include "Platform/Directions.h"

#include <QVariantMap>

namespace larkmoor {

/// What each tab of the settings window shows, under the names its view reads.
namespace SettingsContent {

/// `deviceName` is the text of the name field.
QVariantMap general(const SettingsInputs& inputs, const QString& deviceName, const Directions& directions);
QVariantMap update(const UpdateStatus& status);
/// `selection` is the route whose menu item is checked.
QVariantMap output(const SettingsInputs& inputs, const OutputRoute& selection, const Directions& directions);
QVariantMap spotify(const SettingsSnapshot& settings, const Directions& directions);
QVariantMap advanced(const SettingsInputs& inputs, const Directions& directions);
QVariantMap about(const ProductInfo& product);

/// The routes of the output menu, in its order: none, the receivers, the devices.
std::vector<OutputRoute> outputChoices(const SettingsInputs& inputs);

} // namespace SettingsContent

} // namespace larkmoor
