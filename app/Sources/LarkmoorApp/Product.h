/*
 * Turns macros set by the build into constants and the product details that the settings show.
 */
#pragma once

#include "MenuBarUI/SettingsInputs.h"

/// What the build says of itself.
namespace larkmoor::Product {

inline constexpr char identifier[] = LARKMOOR_IDENTIFIER;
inline constexpr char shortVersion[] = LARKMOOR_VERSION;
inline constexpr char buildVersion[] = LARKMOOR_BUILD_NUMBER;
inline constexpr char versionString[] = LARKMOOR_VERSION " (" LARKMOOR_BUILD_NUMBER ")";

inline ProductInfo info() {
    return {.version = versionString, .website = QUrl(LARKMOOR_WEBSITE), .supportEmail = LARKMOOR_SUPPORT_EMAIL};
}

} // namespace larkmoor::Product
