#pragma once

#include "Async/EventStream.h"
#include "Async/FileDescriptor.h"
#include "Contracts/NetworkPathObserving.h"

#include <QSocketNotifier>

#include <optional>

namespace larkmoor {

/// Follows the kernel's default routes, beginning with the path at `start`. Silent where netlink is forbidden.
class NetworkPathObserver final : public NetworkPathObserving {
public:
    NetworkPathObserver();

    Stream<NetworkPathStatus>& paths() override { return paths_; }
    void start() override;
    void stop() override;

private:
    void refresh();

    EventStream<NetworkPathStatus> paths_{8};
    std::optional<NetworkPathStatus> lastPath_;
    FileDescriptor notifications_;
    QSocketNotifier notifier_{QSocketNotifier::Read};
};

} // namespace larkmoor
