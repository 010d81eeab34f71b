/*
 * Parks one coroutine per Suspension and continues it in one of two ways. resume() posts the
 * continuation to a later turn, while cancel() continues the task on the spot and makes its
 * co_await throw Cancelled. Whichever gets there first takes the handle out of task_, so the other
 * does nothing.
 */
#include "Async/Suspension.h"

#include "Async/EventLoop.h"
#include "Async/Task.h"

#include <utility>

namespace larkmoor {

void Suspension::Awaiter::await_resume() const {
    if (suspension.isCancelled_) {
        throw Cancelled{};
    }
}

void Suspension::resume() {
    // The shared pointer keeps the suspension alive until that turn.
    post([self = shared_from_this()] {
        if (self->task_) {
            std::exchange(self->task_, nullptr).resume();
        }
    });
}

void Suspension::cancel() {
    if (task_) {
        isCancelled_ = true;
        std::exchange(task_, nullptr).resume();
    }
}

std::shared_ptr<Suspension> SuspensionList::add() {
    std::erase_if(suspensions_, [](const auto& suspension) { return suspension.expired(); });
    auto suspension = std::make_shared<Suspension>();
    suspensions_.push_back(suspension);
    return suspension;
}

void SuspensionList::resumeAll() {
    for (const auto& entry : std::exchange(suspensions_, {})) {
        if (const auto suspension = entry.lock()) {
            suspension->resume();
        }
    }
}

void SuspensionList::cancelAll() {
    // The list is emptied first, because a task that unwinds here may call add(), and later
    // entries may expire meanwhile.
    for (const auto& entry : std::exchange(suspensions_, {})) {
        if (const auto suspension = entry.lock()) {
            suspension->cancel();
        }
    }
}

} // namespace larkmoor
