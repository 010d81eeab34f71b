/*
 * Mirrors the sound server's sinks, its default sink and this process's streams, so that queries
 * are answered from memory. Once connected, it subscribes to events and asks for full lists; each
 * later event asks for a list again instead of patching the copy. Entries gather in `arriving_`
 * and `arrivingStreams_` and replace the visible lists only when complete. When the connection is
 * lost, the copy is emptied and another attempt is scheduled.
 */
#include "Platform/Linux/PulseAudio/PulseAudioHardware.h"

#include "Async/Mailbox.h"
#include "Diagnostics/Log.h"
#include "Platform/Linux/PulseAudio/PulseConnection.h"
#include "Platform/Linux/PulseAudio/SinkTransport.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace larkmoor {
namespace {

constexpr std::chrono::seconds answerLimit{3};
constexpr pa_usec_t reconnectDelay = PA_USEC_PER_SEC;

// Copies everything out of the sink, because the server library's structure is valid only during
// its callback. Properties whose value is not text yield null from `pa_proplist_gets` and are
// skipped.
LocalAudioDevice describe(const pa_sink_info& sink) {
    std::map<std::string, std::string> properties;
    void* position = nullptr;
    while (const char* key = pa_proplist_iterate(sink.proplist, &position)) {
        if (const char* value = pa_proplist_gets(sink.proplist, key)) {
            properties.emplace(key, value);
        }
    }
    return {.uid = QString::fromUtf8(sink.name),
            .name = QString::fromUtf8(sink.description),
            .transport = sinkTransport(sink.driver ? sink.driver : "", properties),
            .outputChannelCount = sink.sample_spec.channels};
}

/// Keeps a copy of the server's sinks and of our streams, so that reading them never waits. The connection's lock
/// guards it all.
class PulseAudioHardware final : public AudioHardware {
public:
    PulseAudioHardware() : connection_([this] { connected(); }, [this] { lost(); }) {
        std::unique_lock lock(connection_);
        connection_.connect();
        // Waiting gives up the lock, which the connection's callbacks need to fill the lists. A
        // failed connection ends the wait as well, since `lost` also commits; after three seconds
        // without either, construction goes on with empty lists.
        answered_.wait_for(lock, answerLimit, [this] { return hasListed_; });
    }

    std::vector<LocalAudioDevice> outputs() const override {
        const std::lock_guard lock(connection_);
        std::vector<LocalAudioDevice> devices;
        devices.reserve(sinks_.size());
        for (const auto& [index, device] : sinks_) {
            devices.push_back(device);
        }
        return devices;
    }

    std::optional<QString> defaultOutputUID() const override {
        const std::lock_guard lock(connection_);
        return defaultSink_;
    }

    // None means not known, while an empty list means that no stream of ours was found on a listed
    // sink. A stream whose sink is not in the copy is left out, and two streams on one sink give
    // its uid twice.
    std::optional<QStringList> processOutputUIDs() override {
        const std::lock_guard lock(connection_);
        if (!ownStreams_) {
            return std::nullopt;
        }
        QStringList uids;
        for (const std::uint32_t sink : *ownStreams_) {
            if (const auto found = sinks_.find(sink); found != sinks_.end()) {
                uids.push_back(found->second.uid);
            }
        }
        return uids;
    }

    void onChange(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    static PulseAudioHardware& from(void* data) { return *static_cast<PulseAudioHardware*>(data); }

    void connected() {
        isAbsenceLogged_ = false;
        pa_context* context = connection_.context();
        pa_context_set_subscribe_callback(
            context,
            [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* data) {
                // The event also carries its type in other bits, so the facility is masked out
                // before comparing. Events of streams leave the sinks alone; those of sinks or the
                // server fetch both the default and the sinks.
                if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
                    from(data).listStreams();
                } else {
                    from(data).list();
                }
            },
            this);
        const auto events = static_cast<pa_subscription_mask_t>(
            PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK_INPUT);
        // Subscribed before the first lists are requested, so that a change in between leads to
        // another listing.
        PulseConnection::detach(pa_context_subscribe(context, events, nullptr, nullptr));
        list();
        listStreams();
    }

    void lost() {
        // Logged once per absence, not at each failed attempt; `connected` clears the flag.
        if (!std::exchange(isAbsenceLogged_, true)) {
            qCCritical(Log::routeLocal, "could not observe device changes (status %d)",
                       pa_context_errno(connection_.context()));
        }
        defaultSink_.reset();
        // A partly received list must not pass for a complete one: with this empty, the commit
        // below leaves no sinks.
        arriving_.clear();
        ownStreams_.reset();
        commit();
        connection_.connectAfter(reconnectDelay);
    }

    /// The server answers in order, so lists that overlap in time do not mix.
    void list() {
        const auto noteDefault = [](pa_context*, const pa_server_info* server, void* data) {
            from(data).defaultSink_.reset();
            if (server && server->default_sink_name) {
                from(data).defaultSink_ = server->default_sink_name;
            }
        };
        const auto collect = [](pa_context*, const pa_sink_info* sink, int end, void* data) {
            // The callback runs once per sink, then once without one: a positive `end` closes the
            // list, a negative one reports an error. After an error the partial list is dropped
            // and the previous one stays visible.
            if (sink) {
                from(data).arriving_.emplace(sink->index, describe(*sink));
            } else if (end > 0) {
                from(data).commit();
            } else {
                from(data).arriving_.clear();
            }
        };
        // Asked before the sinks, so the default is already up to date when the end of their list
        // commits it.
        PulseConnection::detach(pa_context_get_server_info(connection_.context(), noteDefault, this));
        PulseConnection::detach(pa_context_get_sink_info_list(connection_.context(), collect, this));
    }

    /// The sinks of this process's own streams, kept so that a check of them never waits for the server.
    void listStreams() {
        const auto collect = [](pa_context*, const pa_sink_input_info* stream, int end, void* data) {
            auto& self = from(data);
            if (stream) {
                const char* process = pa_proplist_gets(stream->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                // The property is text, so process 4321 is compared as "4321". Streams without it
                // are not counted as ours.
                if (process && process == std::to_string(getpid())) {
                    self.arrivingStreams_.push_back(stream->sink);
                }
            } else if (end > 0) {
                // Replaced as a whole, so a reader sees either the old or the new list, even if
                // the new one is empty.
                self.ownStreams_ = std::exchange(self.arrivingStreams_, {});
            } else {
                self.arrivingStreams_.clear();
            }
        };
        PulseConnection::detach(pa_context_get_sink_input_info_list(connection_.context(), collect, this));
    }

    void commit() {
        // Moves the new list in, leaves `arriving_` empty for the next one, and keeps the old list
        // for the comparison.
        const auto previous = std::exchange(sinks_, std::exchange(arriving_, {}));
        hasListed_ = true;
        answered_.notify_all();
        // Sink events also fire on volume changes, so compare the lists.
        if (sinks_ != previous) {
            // The handler is looked up when the posted work runs, so one set in the meantime is
            // still called.
            eventLoop_.post([this] {
                if (handler_) {
                    handler_();
                }
            });
        }
    }

    std::function<void()> handler_;
    Mailbox eventLoop_;
    std::map<std::uint32_t, LocalAudioDevice> sinks_;
    std::map<std::uint32_t, LocalAudioDevice> arriving_;
    std::optional<QString> defaultSink_;
    /// None until listed, and while there is no server.
    std::optional<std::vector<std::uint32_t>> ownStreams_;
    std::vector<std::uint32_t> arrivingStreams_;
    // Stays true after the first list or failure, as only the constructor waits for it.
    bool hasListed_ = false;
    bool isAbsenceLogged_ = false;
    // The `_any` variant, because the lock waited with is the connection itself, not a std::mutex.
    std::condition_variable_any answered_;
    /// Last, so that its thread ends before the rest goes.
    mutable PulseConnection connection_;
};

} // namespace

std::unique_ptr<AudioHardware> makePulseAudioHardware() {
    return std::make_unique<PulseAudioHardware>();
}

} // namespace larkmoor
