#pragma once

#include "base/async/channel.h"
#include "castora_core/dealer/request.h"

namespace castora_core::dealer {

enum class Reply {
    Success,
    Failure,
    /// The service gets no reply at all.
    Unanswered,
};

/// The one reply that a request is owed, on the connection it came in on. Only the first reply counts, and
/// destroying the responder without one replies `Failure`.
class Responder {
public:
    Responder(std::string key, base::Sender<std::string> frames) : key_(std::move(key)), frames_(std::move(frames)) {}
    Responder(Responder&& other) noexcept : key_(std::exchange(other.key_, {})), frames_(std::move(other.frames_)) {}
    ~Responder() { send_reply(Reply::Failure); }

    /// Never waits. A reply whose connection is gone is lost, with a warning.
    void send_reply(Reply reply);

private:
    /// Until the reply is given.
    std::optional<std::string> key_;
    base::Sender<std::string> frames_;
};

struct PendingRequest {
    Request request;
    Responder responder;
};

} // namespace castora_core::dealer
