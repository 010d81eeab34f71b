#pragma once

#include "base/async/task.h"

#include <functional>
#include <mutex>
#include <vector>

namespace base {

class Fiber;

/// A condition variable for tasks. It must outlive those that wait on it.
class Notifier {
public:
    /// Returns once `condition` holds, testing it now and after each notification.
    Task<> wait_until(std::function<bool()> condition);
    /// Safe from any thread.
    void notify_all();

private:
    class Listener;

    std::mutex mutex_;
    std::vector<Listener*> listeners_;
};

} // namespace base
