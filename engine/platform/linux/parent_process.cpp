#include "platform/parent_process.h"

#include "base/descriptor.h"

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>

namespace platform {

base::Result<ParentExit> wait_for_parent_exit(pid_t parent) {
    const base::Descriptor process(static_cast<int>(syscall(SYS_pidfd_open, parent, 0)));
    // Checked after opening, because the number may by now belong to another process.
    if (getppid() != parent) {
        return ParentExit::Early;
    }
    // Without a pidfd (an old kernel, a sandbox) poll ignores the entry and is only a pause.
    constexpr int pause_ms = 200;
    pollfd entry{.fd = process.get(), .events = POLLIN};
    while (entry.revents == 0 && getppid() == parent) {
        if (poll(&entry, 1, process ? -1 : pause_ms) < 0 && errno != EINTR) {
            return base::fail(base::Error::from_errno());
        }
    }
    return ParentExit::Observed;
}

} // namespace platform
