#pragma once

#include "Async/Mailbox.h"
#include "Platform/ServiceDiscovery.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace larkmoor {

struct AvahiChannel;
class AvahiWorker;

/// The one client of the Avahi daemon, which all browsing and probing share. Avahi's client library waits for
/// each answer of the daemon, for up to D-Bus's 25 s when the daemon hangs, so the client lives on a thread of
/// its own and only that thread waits. A client that fails, or whose call goes unanswered, is replaced, and
/// what it browsed is browsed again once the daemon answers.
///
/// Made, used and destroyed on the event loop, where every listener is called.
class AvahiConnection {
public:
    using Id = std::uint64_t;

    class BrowseListener {
    public:
        enum class State { browsing, waiting, failed };

        virtual ~BrowseListener() = default;
        /// `error` is Avahi's. Whenever the state is not `browsing`, an empty list has been reported.
        virtual void changed(State state, int error) = 0;
        /// Every service whose TXT record is known, each name once, in the order of the names' bytes.
        virtual void listed(std::vector<Advertisement> services) = 0;
    };

    class ProbeListener {
    public:
        virtual ~ProbeListener() = default;
        /// An IPv4 address of the service, in network byte order, with the service's port. Each comes once.
        virtual void found(std::uint32_t address, std::uint16_t port) = 0;
        /// No more addresses are to be expected, though any that still come are reported. Comes once, and may
        /// come first.
        virtual void exhausted() = 0;
    };

    AvahiConnection();
    /// Returns at once. The thread then leaves the daemon and ends in its own time.
    ~AvahiConnection();
    AvahiConnection(const AvahiConnection&) = delete;
    AvahiConnection& operator=(const AvahiConnection&) = delete;

    /// Services of `type` in the domain "local". `listener` must stay until it is cancelled.
    Id browse(const std::string& type, BrowseListener& listener);
    /// The addresses of one such service.
    Id probe(const std::string& type, const std::string& name, ProbeListener& listener);
    /// No call of the listener follows, even one already on its way.
    void cancel(Id id);

private:
    class Reports;

    template <typename Listener>
    static Listener* find(const std::map<Id, Listener*>& listeners, Id id);
    /// Runs `work` on the thread, in the order given.
    void command(std::function<void(AvahiWorker&)> work);

    std::map<Id, BrowseListener*> browses_;
    std::map<Id, ProbeListener*> probes_;
    Id lastId_ = 0;
    Mailbox mailbox_;
    /// Shared with the thread, which may outlive us.
    std::shared_ptr<AvahiChannel> channel_;
};

} // namespace larkmoor
