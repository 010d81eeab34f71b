#pragma once

#include "ipc/event.h"

namespace corvane {

/// How a command ended: the event that it caused, which goes out first, and its one reply.
struct Outcome {
    struct Refusal {
        std::string_view code;
        std::string_view message;
    };

    std::optional<ipc::Envelope> event;
    std::optional<Refusal> refusal;

    static Outcome ack(std::optional<ipc::Envelope> event = {}) { return {.event = std::move(event)}; }
    static Outcome error(std::string_view code, std::string_view message, std::optional<ipc::Envelope> event = {}) {
        return {.event = std::move(event), .refusal = Refusal{code, message}};
    }

    ipc::Envelope reply(ipc::MessageId id) const {
        return refusal ? ipc::Event::error(refusal->code, refusal->message, id) : ipc::Event::ack(id);
    }
};

} // namespace corvane
