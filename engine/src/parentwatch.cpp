#include "parentwatch.h"

#include "base/log.h"
#include "base/thread.h"
#include "platform/parent_process.h"

#include <unistd.h>

namespace corvane {
namespace {

constexpr base::Logger logger{"corvane::parentwatch"};

// Other threads are in mid-work, so nothing is cleaned up; the next start replaces the sockets.
[[noreturn]] void depart(std::string_view reason) {
    logger.warn("{}; helper shutting down", reason);
    _exit(0);
}

void watch(pid_t parent) {
    const auto exit = platform::wait_for_parent_exit(parent);
    if (!exit) {
        logger.error("parent watch failed ({}); an orphan is possible", exit.error().message);
        return;
    }
    depart(*exit == platform::ParentExit::Early ? "parent process exited before the watcher was armed"
                                                : "parent process exited");
}

} // namespace

bool exit_with_parent(std::optional<pid_t> launcher) {
    const pid_t parent = getppid();
    // An orphan goes to the nearest subreaper, such as a desktop's service manager, and not always to init.
    if (parent <= 1 || (launcher && parent != *launcher)) {
        logger.warn("parent process is already gone; not starting");
        return false;
    }
    if (auto thread = base::start_thread("parent-watch", [parent] { watch(parent); })) {
        thread->detach();
    } else {
        logger.error("could not start the parent watcher ({}); an orphan is possible", thread.error().message);
    }
    return true;
}

} // namespace corvane
