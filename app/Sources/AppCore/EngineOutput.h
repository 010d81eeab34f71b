#pragma once

#include "AppCore/CoordinatorState.h"
#include "Async/Completion.h"

#include <deque>

namespace larkmoor {

/// Tells the engine where to play and matches its answers to those requests. The engine answers each in turn,
/// so without this the answer to an overtaken request would be taken for the newest one's.
class EngineOutput {
public:
    using Answer = std::expected<void, RouteUnavailableReason>;

    /// What a report of a lost output is about. An output that the application did not choose is none of its business.
    enum class Loss { overtakenRequest, awaitedRequest, runningStream, unchosenOutput };

    explicit EngineOutput(CoordinatorState& state) : state_(state) {}

    /// Sends the audio to the audio channel. False when the request could not be delivered.
    bool selectLocal();
    /// Opens a resolved receiver, held, and finishes with the engine's answer. None if it could not be asked.
    std::optional<Task<Answer>> selectHeld(const AirPlayReceiver& receiver);

    void confirmed(const CorvaneEvent::OutputActive& event);
    Loss lost(const CorvaneEvent::OutputLost& event);
    /// The engine is gone, and no answer will come.
    void reset();

    bool isSettled() const { return unanswered_.empty(); }

private:
    bool request(const OutputRoute& route);
    /// The open request for that receiver, or for the local output when there is no name.
    std::deque<OutputRoute>::iterator openRequest(const std::optional<QString>& receiverName);
    /// Strikes off the request that this answers. True if a newer one is still open.
    bool isOvertaken(const std::optional<QString>& receiverName);
    /// False if nobody waits for an answer.
    bool answer(Answer result);

    CoordinatorState& state_;
    std::deque<OutputRoute> unanswered_;
    std::optional<Completion<Answer>> awaited_;
};

} // namespace larkmoor
