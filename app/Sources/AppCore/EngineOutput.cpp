/*
 * Keeps the output requests sent to the engine in a queue, oldest first, and strikes them off as
 * its events arrive. At most one caller waits for an answer, that of the newest held request, and
 * a further request or a reset finishes that wait as unreachable. An event that answers an older
 * request is swallowed while a newer one is open.
 */
#include "AppCore/EngineOutput.h"

#include "Diagnostics/Log.h"

namespace larkmoor {
namespace {

constexpr std::unexpected unreachable(RouteUnavailableReason::airPlayUnreachable);

} // namespace

bool EngineOutput::selectLocal() {
    return request(OutputRoute());
}

std::optional<Task<EngineOutput::Answer>> EngineOutput::selectHeld(const AirPlayReceiver& receiver) {
    // The waiter is created after the request has gone out, because request() first dismisses the
    // one before.
    return request(receiver) ? std::optional(awaited_.emplace().wait()) : std::nullopt;
}

bool EngineOutput::request(const OutputRoute& route) {
    answer(unreachable);
    // The second argument asks for the output to be held, which is done for receivers and not for
    // the local output.
    if (!state_.engine || !state_.engine->selectOutput(route, route.isNetworkOutput())) {
        return false;
    }
    unanswered_.push_back(route);
    return true;
}

void EngineOutput::confirmed(const CorvaneEvent::OutputActive& event) {
    if (event.isNetwork) {
        qCInfo(Log::routeAirPlay, "engine confirmed AirPlay output");
    } else {
        qCInfo(Log::routeLocal, "engine confirmed local output");
    }
    if (!isOvertaken(event.isNetwork ? std::optional(event.name.value_or("")) : std::nullopt)) {
        // If the engine settles on the local output while a receiver is awaited, the receiver was
        // not opened, so the waiter gets an error.
        answer(event.isNetwork ? Answer() : unreachable);
    }
}

EngineOutput::Loss EngineOutput::lost(const CorvaneEvent::OutputLost& event) {
    // Only the answer to a request names a receiver.
    if (event.name && openRequest(event.name) == unanswered_.end()) {
        return Loss::unchosenOutput;
    }
    // A stream that ends while being left is no loss either.
    if (event.name ? isOvertaken(event.name) : !isSettled() && !unanswered_.back().isNetworkOutput()) {
        return Loss::overtakenRequest;
    }
    // Succeeds if somebody was waiting, so a loss counts as that of a running stream just when no
    // selection is open to take the blame.
    if (answer(std::unexpected(event.cause))) {
        return Loss::awaitedRequest;
    }
    return state_.routeIntent.isNetworkOutput() ? Loss::runningStream : Loss::unchosenOutput;
}

void EngineOutput::reset() {
    unanswered_.clear();
    answer(unreachable);
}

std::deque<OutputRoute>::iterator EngineOutput::openRequest(const std::optional<QString>& receiverName) {
    return std::ranges::find_if(unanswered_, [&](const OutputRoute& route) {
        const auto* receiver = route.as<AirPlayReceiver>();
        // The engine cuts long names.
        return receiver ? receiverName && receiver->name.startsWith(*receiverName) : !receiverName;
    });
}

// With local, A and B open, an answer for A strikes off local and A and returns true, as B is
// still open. The answer for B then empties the queue and returns false. An event that matches no
// request strikes off nothing.
bool EngineOutput::isOvertaken(const std::optional<QString>& receiverName) {
    const auto answered = openRequest(receiverName);
    if (answered == unanswered_.end()) {
        return false;
    }
    // Any before it were refused without an event.
    unanswered_.erase(unanswered_.begin(), answered + 1);
    return !isSettled();
}

bool EngineOutput::answer(Answer result) {
    if (!awaited_) {
        return false;
    }
    awaited_->finish(result);
    awaited_.reset();
    return true;
}

} // namespace larkmoor
