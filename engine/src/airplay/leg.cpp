#include "airplay/leg.h"

#include "airplay/describe.h"
#include "airplay/spawn.h"

#include <optional>

namespace corvane::airplay {
namespace {

constexpr base::Logger logger{"corvane::airplay::session"};
constexpr int keep_alives_per_status = 5;
constexpr int events_to_log = 5;

} // namespace

Leg::Leg(SessionContext& session, OpenedLeg opened, VolumeListener on_volume)
    : session_(session),
      opened_(std::move(opened)),
      on_volume_(std::move(on_volume)),
      keep_alive_thread_(spawn("airplay-keepalive", "keepalive thread", [this] { keep_alive(); })),
      event_thread_(spawn("airplay-events", "event responder", [this] { answer_events(); })) {}

IoResult<DataLeg> Leg::connect_data() const {
    auto connection = TRY(TcpStream::connect(host(), data_port(), session_.timing.request));
    return DataLeg{host(), Cipher(opened_.audio_key), std::move(connection), left_out_};
}

void Leg::tear_down(Duration limit) {
    retired_.set();
    link().tear_down(limit);
}

void Leg::leave_out() {
    *left_out_ = true;
    tear_down(session_.timing.teardown);
}

void Leg::interrupt() {
    retired_.set();
    link().interrupt();
    opened_.events->interrupt();
}

void Leg::keep_alive() {
    std::optional<std::uint64_t> logged_flags;
    for (std::uint64_t count = 0; retired_.sleep_for(session_.timing.keep_alive); ++count) {
        const auto reply = link().request({"POST", "/feedback"});
        if (retired_.is_set()) {
            return;
        }
        if (!reply) {
            logger.error("airplay: {} keep-alive failed: {}", host(), reply.error());
            session_.stats.stopped = true;
            // A receiver that was never anchored takes no more audio, and the producer would wait for good.
            session_.queue->close();
            return;
        }
        ++session_.stats.keepalive;
        if (count % keep_alives_per_status == 0) {
            if (const auto flags = link().status_flags(); flags && flags != logged_flags) {
                logger.info("airplay: {} statusFlags 0x{:X}", host(), *flags);
                logged_flags = flags;
            }
        }
    }
}

void Leg::answer_events() {
    auto& channel = *opened_.events;
    for (std::uint64_t count = 0;; ++count) {
        const auto event = channel.read_message_generic(Instant::max());
        if (session_.stopping.is_set()) {
            return;
        }
        if (!event) {
            logger.warn("airplay: {} event channel ended: {}", host(), event.error());
            return;
        }
        const auto reply = fmt::format("RTSP/1.0 200 OK\r\nServer: AirTunes/960.13.1\r\nCSeq: {}\r\n\r\n",
                                       event->header("CSeq").value_or("0"));
        if (const auto sent = channel.send_all(base::as_bytes(reply)); !sent) {
            logger.error("airplay: {} event reply failed: {}", host(), sent.error());
            return;
        }
        ++session_.stats.events;
        if (count < events_to_log) {
            logger.info("airplay: {} event: {}", host(), describe_event(*event));
        }
        if (const auto volume = reported_volume_db(event->body); volume && on_volume_) {
            on_volume_(*volume);
        }
    }
}

Refusals Links::command(std::string_view method, const plist::Value& body, std::span<const std::size_t> to) {
    const Request request{.method = method, .content_type = binary_plist_type, .body = plist::binary_plist(body)};
    // All at once: one after another, a receiver that is slow or gone would make the rest hear of an anchor only
    // after its moment.
    std::vector<std::optional<Refusal>> failures(to.size());
    const auto send = [&](std::size_t index) {
        const auto& leg = legs_.at(to[index]);
        if (const auto reply = leg.link().request(request); !reply) {
            failures[index] = Refusal{false, fmt::format("{}: {}", leg.host(), reply.error())};
        } else if (!reply->ok()) {
            failures[index] = Refusal{true, fmt::format("{} answered {}", leg.host(), reply->status)};
        }
    };
    {
        std::vector<std::jthread> others;
        for (std::size_t index = 1; index < to.size(); ++index) {
            others.push_back(spawn("airplay-command", "command", [&send, index] { send(index); }));
        }
        if (!to.empty()) {
            send(0);
        }
    }
    Refusals refusals;
    for (std::size_t index = 0; index < to.size(); ++index) {
        if (failures[index]) {
            refusals.emplace(to[index], std::move(*failures[index]));
        }
    }
    return refusals;
}

} // namespace corvane::airplay
