#pragma once

namespace larkmoor {

/// The desktop's light or dark setting.
enum class Appearance { light, dark };

} // namespace larkmoor
