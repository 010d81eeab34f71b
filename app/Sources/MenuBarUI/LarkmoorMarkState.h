#pragma once

namespace larkmoor {

struct PlaybackSnapshot;

/// What the menu bar mark tells at a glance.
enum class LarkmoorMarkState { idle, connecting, connected, playing, issue };

LarkmoorMarkState markState(const PlaybackSnapshot& snapshot);

} // namespace larkmoor
