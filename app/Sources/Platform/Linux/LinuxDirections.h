/*
 * Declares the function that supplies the wording for Linux desktops.
 */
#pragma once

#include "Platform/Directions.h"

namespace larkmoor {

Directions linuxDirections();

} // namespace larkmoor
