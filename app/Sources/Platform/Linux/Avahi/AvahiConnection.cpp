/*
 * Runs the Avahi client on a thread of its own and links it to the event loop through a shared
 * AvahiChannel. Requests go one way: browse, probe and cancel queue a command and wake the thread,
 * whose loop hands it to the worker. Findings come back through Reports, which posts them to the
 * connection's mailbox, where the listener is looked up by id. The channel's mutex guards the
 * command queue and the owner pointer, while the listener maps are touched on the event loop
 * alone. Clearing the owner stops the reports and ends the thread.
 */
#include "Platform/Linux/Avahi/AvahiConnection.h"

#include "Async/FileDescriptor.h"
#include "Platform/Linux/Avahi/AvahiLoop.h"
#include "Platform/Linux/Avahi/AvahiWorker.h"

#include <sys/eventfd.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace larkmoor {

/// What the event loop and the thread share.
struct AvahiChannel {
    std::mutex mutex;
    /// None once the connection has gone; the thread then ends.
    AvahiConnection* owner = nullptr;
    std::deque<std::function<void(AvahiWorker&)>> commands;
    /// Readable while there are commands, or once the owner has gone.
    FileDescriptor wakeUp{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

    /// With the mutex held.
    void wake() const { eventfd_write(wakeUp.get(), 1); }
};

/// Carries the worker's findings to the event loop, as long as there is a connection to take them.
class AvahiConnection::Reports final : public AvahiReports {
public:
    explicit Reports(std::shared_ptr<AvahiChannel> channel) : channel_(std::move(channel)) {}

    void changed(Id browse, State state, int error) override {
        // The listener is looked up when the event loop runs this, not when it is posted. A cancel
        // that comes in between has erased the id, so the report is dropped.
        post([=](AvahiConnection& connection) {
            if (auto* listener = find(connection.browses_, browse)) {
                listener->changed(state, error);
            }
        });
    }

    void listed(Id browse, std::vector<Advertisement> services) override {
        post([browse, services = std::move(services)](AvahiConnection& connection) {
            if (auto* listener = find(connection.browses_, browse)) {
                listener->listed(services);
            }
        });
    }

    void found(Id probe, std::uint32_t address, std::uint16_t port) override {
        post([=](AvahiConnection& connection) {
            if (auto* listener = find(connection.probes_, probe)) {
                listener->found(address, port);
            }
        });
    }

    void exhausted(Id probe) override {
        post([=](AvahiConnection& connection) {
            if (auto* listener = find(connection.probes_, probe)) {
                listener->exhausted();
            }
        });
    }

    /// The thread: runs the commands until the owner has gone.
    static void serve(const std::shared_ptr<AvahiChannel>& channel) {
        AvahiLoop loop;
        const AvahiPoll* poll = loop.poll();
        Reports reports(channel);
        // Declared after the loop and the reports so that it is destroyed before them: its timers
        // still use the loop's functions as they go.
        AvahiWorker worker(poll, reports);
        struct Context {
            AvahiChannel& channel;
            AvahiWorker& worker;
            AvahiLoop& loop;
        } context{*channel, worker, loop};
        const auto wake = [](AvahiWatch*, int descriptor, AvahiWatchEvent, void* data) {
            const Context& woken = *static_cast<Context*>(data);
            eventfd_t count = 0;
            // Resets the count before the queue is taken. A command added after this read writes
            // to the descriptor again and so gets a round of its own; read after the swap, that
            // signal could be lost with the command still queued.
            eventfd_read(descriptor, &count);
            std::deque<std::function<void(AvahiWorker&)>> commands;
            {
                const std::lock_guard lock(woken.channel.mutex);
                if (!woken.channel.owner) {
                    woken.loop.quit();
                    return;
                }
                // The commands run without the mutex. Their reports lock it again in `post`, which
                // would deadlock, and one that waits for the daemon would block the event loop in
                // `command`.
                commands.swap(woken.channel.commands);
            }
            for (const auto& command : commands) {
                command(woken.worker);
            }
        };
        // Commands queued before this watch exists are not missed, since the descriptor stays
        // readable until it is read.
        AvahiWatch* watch = poll->watch_new(poll, channel->wakeUp.get(), AVAHI_WATCH_IN, wake, &context);
        worker.connect();
        loop.run();
        poll->watch_free(watch);
    }

private:
    void post(std::function<void(AvahiConnection&)> work) {
        // Held until the work is posted, so that the connection's destructor, which takes the same
        // mutex, cannot finish in between.
        const std::lock_guard lock(channel_->mutex);
        if (AvahiConnection* owner = channel_->owner) {
            owner->mailbox_.post([owner, work = std::move(work)] { work(*owner); });
        }
    }

    const std::shared_ptr<AvahiChannel> channel_;
};

template <typename Listener>
Listener* AvahiConnection::find(const std::map<Id, Listener*>& listeners, Id id) {
    const auto found = listeners.find(id);
    return found == listeners.end() ? nullptr : found->second;
}

AvahiConnection::AvahiConnection() : channel_(std::make_shared<AvahiChannel>()) {
    channel_->owner = this;
    // The thread gets its own copy of the shared pointer, which keeps the channel alive after the
    // connection has gone.
    std::thread(&Reports::serve, channel_).detach();
}

// The thread may be waiting for a daemon that hangs, which must not hold up the end of the program.
AvahiConnection::~AvahiConnection() {
    const std::lock_guard lock(channel_->mutex);
    channel_->owner = nullptr;
    channel_->wake();
}

AvahiConnection::Id AvahiConnection::browse(const std::string& type, BrowseListener& listener) {
    // Browses and probes draw on one counter, so an id is in one map at most and `cancel` can try
    // both.
    const Id id = ++lastId_;
    browses_.emplace(id, &listener);
    // Captures copies, because the command runs on the other thread after the caller's strings may
    // have gone.
    command([=](AvahiWorker& worker) { worker.browse(id, type); });
    return id;
}

AvahiConnection::Id AvahiConnection::probe(const std::string& type, const std::string& name, ProbeListener& listener) {
    const Id id = ++lastId_;
    probes_.emplace(id, &listener);
    command([=](AvahiWorker& worker) { worker.probe(id, type, name); });
    return id;
}

void AvahiConnection::cancel(Id id) {
    browses_.erase(id);
    probes_.erase(id);
    command([id](AvahiWorker& worker) { worker.cancel(id); });
}

void AvahiConnection::command(std::function<void(AvahiWorker&)> work) {
    const std::lock_guard lock(channel_->mutex);
    channel_->commands.push_back(std::move(work));
    channel_->wake();
}

} // namespace larkmoor
