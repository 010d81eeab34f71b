/*
 * Sleeps by parking the task until a timer resumes it; cancelling the scope unwinds the task,
 * which destroys the timer too.
 */
#include "Async/TaskScope.h"

namespace larkmoor {

Task<> TaskScope::sleep(Duration duration) {
    const auto suspension = waiting_.add();
    const Timer timer = scheduler_.after(duration, [suspension] { suspension->resume(); });
    co_await suspension->wait();
}

} // namespace larkmoor
