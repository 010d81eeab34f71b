#pragma once

#include "keep_alive.h"
#include "session_state.h"

namespace castora_core {

/// Serves a logged-in connection: routes what arrives, writes what is queued, keeps it alive and
/// reports its loss to the session.
class DispatchTask {
public:
    static Link start(const SessionWeak& session, std::shared_ptr<Transport> transport);

private:
    explicit DispatchTask(SessionWeak session) : session_(std::move(session)) {}
    ~DispatchTask();

    static base::Task<> send_loop(SessionWeak session, std::shared_ptr<Transport> transport,
                                  base::Receiver<Packet> outgoing);
    static base::Task<> receive_loop(SessionWeak session, std::shared_ptr<Transport> transport);

    /// Handles one packet or deadline; false when the connection is over.
    base::Task<bool> step(Transport& transport);
    bool on_deadline(const Session& session);
    Result<> route(const Session& session, const Packet& packet);
    Result<> on_ping(const Session& session, base::ByteView payload);
    void on_pong_ack();
    static Result<> on_country_code(const Session& session, base::ByteView payload);
    static Result<> on_product_info(const Session& session, base::ByteView payload);
    void trace_keep_alive() const;

    SessionWeak session_;
    KeepAlive keep_alive_{base::now()};
};

} // namespace castora_core
