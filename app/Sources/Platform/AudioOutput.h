#pragma once

#include "Domain/AudioStreamFormat.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

namespace larkmoor {

/// Plays PCM on one output device and never on another. Starts paused.
/// Every method is safe from any thread and returns without waiting for the device.
class AudioOutput {
public:
    enum class Event {
        /// The device is ours, at the gain given. Comes once, unless a failure comes first.
        opened,
        /// `writableFrames` has grown.
        wantsData,
        /// The device has played all it can: whatever is still queued waits for more, or for `drain`.
        starved,
        /// The system threw queued audio away.
        flushedAutomatically,
        configurationChanged,
        /// The output is dead for good because its device went away.
        deviceLost,
        /// The output is dead for good for any other reason.
        failed,
    };

    /// Called on the output's own thread, never after its destruction. Must not block or call the output.
    using Listener = std::function<void(Event)>;

    virtual ~AudioOutput() = default;

    /// How much more the queue takes now. The queue holds about 100 ms.
    virtual std::size_t writableFrames() = 0;
    /// Queues whole frames. A last few may wait until more follow, or until `drain`.
    virtual void enqueue(std::span<const std::byte> frames) = 0;
    /// Nothing follows for now: what is queued is played to its end, once playing. Later audio plays as usual.
    virtual void drain() = 0;
    /// Pausing keeps what is queued.
    virtual void setPlaying(bool playing) = 0;
    /// Drops everything queued so far, and nothing queued later.
    virtual void flush() = 0;
    /// A linear factor from 0 to 1 on this output alone.
    virtual void setGain(float gain) = 0;
    /// Applies to what is queued from now on; what was queued before is dropped.
    virtual void setFormat(const AudioStreamFormat& format) = 0;
};

/// Begins to open the device `uid`; the listener hears how that ends.
using AudioOutputOpener = std::function<std::unique_ptr<AudioOutput>(
    const QString& uid, const AudioStreamFormat& format, float gain, AudioOutput::Listener listener)>;

} // namespace larkmoor
