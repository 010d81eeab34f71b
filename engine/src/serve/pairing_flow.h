#pragma once

#include "airplay/pairing.h"
#include "base/async/runtime.h"
#include "serve/outcome.h"

namespace corvane {

/// Pairing with a code for one client: the receiver shows the code, and the client has a while to send it.
class PairingFlow {
public:
    explicit PairingFlow(std::shared_ptr<airplay::PairingStore> store) : store_(std::move(store)) {}

    base::Task<Outcome> request_code(std::string host, std::string name);
    /// Uses the shown code up, whether or not this is the right one.
    base::Task<Outcome> submit_code(airplay::PairingCode code);
    Outcome cancel();

    /// Waits until `expire` is due, which is never while no code is shown.
    base::Task<> deadline() const;
    ipc::Envelope expire();

private:
    const std::shared_ptr<airplay::PairingStore> store_;
    std::optional<airplay::CodeRequest> pending_;
    base::Instant deadline_;
};

} // namespace corvane
