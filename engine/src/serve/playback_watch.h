#pragma once

#include "ipc/protocol.h"

#include <chrono>

// What the serve loop concludes from the events that pass through it.
namespace corvane {

/// The position that was heard when the player paused; nothing while it plays.
std::optional<std::uint32_t> paused_position(const ipc::Envelope& event, std::optional<std::uint32_t> previous);

/// Whether the audio queued for a receiver must no longer be heard. Not after a seek: that has dropped the old
/// audio itself, and by the time its event gets here the queue may hold the new.
bool stale_audio_after(const ipc::Envelope& event);

/// How many tracks in a row could not be played.
std::uint32_t next_unplayable_count(const ipc::Envelope& event, std::uint32_t count);

/// How far the player must go back, in milliseconds, when receivers are closed while paused with `held` audio
/// unheard: it has made that audio already, and the next output must have it again. Only the receivers know what
/// they never played: audio sent into a link that went dead counts.
std::optional<std::uint32_t> rewind_by(std::optional<std::uint32_t> paused_at, std::chrono::nanoseconds held);

} // namespace corvane
